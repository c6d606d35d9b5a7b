#pragma once

#include <optional>

class QObject;

namespace platform {

/**
 * What the notepad adds to the toolkit's AT-SPI bridge.
 *
 * Roles that screen readers need and the bridge cannot give: its table has
 * no menu, no check menu item and no toggle button, and it never says that
 * anything can be checked. An accessible object of ours that is also a
 * RoleSource answers AT-SPI's role and state questions with its own role;
 * every other question, and every other object, is the bridge's as before.
 */
namespace atspibridge {

enum class Role {
    /** A menu on the menu bar: a screen reader says "File menu". */
    Menu,
    /** A menu item that can be checked: "Word Wrap not checked". */
    CheckMenuItem,
    /** A button that latches: checkable, checked and pressed while down. */
    ToggleButton,
};

/** Mixed into an accessible interface whose AT-SPI role is not the bridge's. */
class RoleSource
{
public:
    virtual ~RoleSource() = default;
    /** The role to read as; none for the bridge's own. */
    virtual std::optional<Role> atspiRole() const = 0;
};

/** Makes RoleSource objects read so over AT-SPI from the moment the bridge is up (once per program). */
void install();

/**
 * The bridge's filter of typed keys, once the bridge is up (null before and
 * without one): given a typed key, it tells assistive technologies and,
 * unless one of them takes the key, posts a copy of it to the object named
 * with it, answering true; false where it did not take the key.
 */
QObject *keyListener();

} // namespace atspibridge
} // namespace platform
