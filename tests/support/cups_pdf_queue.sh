#!/usr/bin/env bash
# Runs a command against a CUPS scheduler of its own, with no queue defined
# (with --pdf-queue: with a cups-pdf queue "PDF" as the default printer). The
# command reaches it through CUPS_SERVER and may add queues with lpadmin.
# The scheduler and its files are removed afterwards. Exits 77 (skipped) where
# no scheduler can run with the cups-pdf back end (it needs root).
set -u

pdf_queue=0
if [ "${1:-}" = "--pdf-queue" ]; then
    pdf_queue=1
    shift
fi

CUPSD=/usr/sbin/cupsd
if [ "$(id -u)" -ne 0 ] || [ ! -x "$CUPSD" ] || [ ! -e /usr/lib/cups/backend/cups-pdf ]; then
    echo "cups_pdf_queue: needs root, cups and printer-driver-cups-pdf; skipped"
    exit 77
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/onotepad-cups.XXXXXX")"
pid=""
watchdog=""
cleanup() {
    [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$dir/spool" "$dir/state" "$dir/cache" "$dir/log" "$dir/tmp"
# The filters run as an unprivileged user: they must reach the PPD and a temporary directory.
chmod 0711 "$dir"
chmod 1777 "$dir/tmp"
cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
StateDir $dir/state
CacheDir $dir/cache
TempDir $dir/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
CONF

"$CUPSD" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
pid=$!
# Should this script be killed outright (a test timeout), the scheduler goes with it.
(
    while kill -0 $$ 2>/dev/null; do sleep 1; done
    kill "$pid" 2>/dev/null
    rm -rf "$dir"
) </dev/null >/dev/null 2>&1 &
watchdog=$!
export CUPS_SERVER="$dir/cups.sock"
for _ in $(seq 100); do
    lpstat -r >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || { echo "cups_pdf_queue: cupsd did not start"; cat "$dir/log/error_log" 2>/dev/null; exit 1; }
    sleep 0.1
done
lpstat -r >/dev/null 2>&1 || { echo "cups_pdf_queue: cupsd does not answer"; exit 1; }

if [ "$pdf_queue" -eq 1 ]; then
    lpadmin -p PDF -v cups-pdf:/ -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
        -o pdftops-renderer-default=pdftocairo -o TitlePref=1 2>/dev/null &&
        lpadmin -d PDF || { echo "cups_pdf_queue: cannot add the PDF queue"; exit 1; }
fi

"$@"
status=$?
if [ "$status" -ne 0 ] && [ -s "$dir/log/error_log" ]; then
    echo "--- cupsd error log"
    cat "$dir/log/error_log"
fi
exit "$status"
