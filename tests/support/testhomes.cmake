# Makes every test's own home afresh: ROOT emptied, then each folder listed in
# FOLDERS (one a line) made.
#   cmake -DROOT=<folder> -DFOLDERS=<file> -P testhomes.cmake
file(REMOVE_RECURSE "${ROOT}")
file(STRINGS "${FOLDERS}" folders)
foreach(folder IN LISTS folders)
    file(MAKE_DIRECTORY "${folder}")
endforeach()
