#include "pastedtext.h"

#include "clipboardtext.h"
#include "modal.h"
#include "core/error.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <poll.h>

namespace platform {

namespace {

/** How long a long transfer, its box showing, may wait for the next piece. */
constexpr int stalledBound = 30000;

struct Fetched
{
    QByteArray bytes;
    bool utf8 = true;
};

/**
 * One request for the text of a selection, on a connection and a window of
 * its own: the toolkit's clipboard waits seconds for an owner that does not
 * answer, with the window frozen, and offers no way to stop a long transfer.
 * Going, it takes its window with it, which abandons any transfer still on.
 */
class SelectionRequest
{
public:
    /** @p limit: the most bytes a transfer may bring; it stops past them. */
    explicit SelectionRequest(qsizetype limit)
        : m_limit(limit)
    {
        const QByteArray display = qgetenv("DISPLAY");
        m_c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        if (!screen)
            return;
        m_window = xcb_generate_id(m_c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, 0, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        const char *names[] = {"CLIPBOARD", "PRIMARY", "ONOTEPAD_PASTE", "INCR", "UTF8_STRING",
                               "text/plain;charset=utf-8", "STRING"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(m_c, 0, uint16_t(std::strlen(names[i])), names[i]);
        xcb_atom_t *atoms[] = {&m_clipboard, &m_primary, &m_property, &m_incr, &m_utf8, &m_textPlainUtf8, &m_string};
        for (size_t i = 0; i < std::size(names); ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_c, cookies[i], nullptr);
            *atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
        m_ready = m_property != XCB_ATOM_NONE && m_incr != XCB_ATOM_NONE;
    }
    ~SelectionRequest() { xcb_disconnect(m_c); }
    /** The last fetch() stopped as the text grew past the limit. */
    bool tooLong() const { return m_tooLong; }
    SelectionRequest(const SelectionRequest &) = delete;
    SelectionRequest &operator=(const SelectionRequest &) = delete;

    /**
     * The selection's text, or nothing: no owner, no text, no answer within
     * the bound (counted from the request, then from each piece of a long
     * transfer), more than the limit (tooLong()), or cancelled in
     * @p progress, which is told of the transfer once the owner has answered.
     */
    std::optional<Fetched> fetch(QClipboard::Mode mode, Progress &progress)
    {
        if (!m_ready)
            return {};
        const xcb_atom_t selection = mode == QClipboard::Selection ? m_primary : m_clipboard;
        m_started.start();
        m_deadline = QDeadlineTimer(pasteAnswerBound);
        // The first target the owner agrees to; the bound covers them all.
        for (const auto &[target, utf8] : {std::pair{m_utf8, true}, {m_textPlainUtf8, true}, {m_string, false}}) {
            xcb_convert_selection(m_c, m_window, selection, target, m_property, XCB_CURRENT_TIME);
            xcb_flush(m_c);
            xcb_generic_event_t *answer = next(
                [&](xcb_generic_event_t *e) {
                    const auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(e);
                    return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY && n->requestor == m_window
                        && n->selection == selection && n->target == target;
                },
                nullptr);
            if (!answer)
                return {};
            const xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t *>(answer)->property;
            std::free(answer);
            if (property == XCB_ATOM_NONE)
                continue; // refused: the next target
            Fetched fetched;
            fetched.utf8 = utf8;
            if (!receive(fetched.bytes, progress))
                return {};
            return fetched;
        }
        return {};
    }

private:
    /**
     * The next event that @p wanted takes; null when the deadline passes, the
     * connection breaks or @p progress (where given) is cancelled.
     */
    template<typename Wanted>
    xcb_generic_event_t *next(Wanted wanted, Progress *progress, qint64 done = 0, qint64 total = 0)
    {
        for (;;) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                if (wanted(e))
                    return e;
                std::free(e);
            }
            if (xcb_connection_has_error(m_c) || m_deadline.hasExpired())
                return nullptr;
            if (progress && !progress->update(done, total))
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<qint64>(m_deadline.remainingTime(), 40)));
        }
    }

    /**
     * Reads the property the owner has set and deletes it; false when it is
     * gone or broken, or when @p into would grow past the limit.
     */
    bool readProperty(QByteArray &into, xcb_atom_t *type, uint32_t *incrSize)
    {
        // In pieces, so that a big property is not one reply held twice.
        constexpr uint32_t piece = 4 * 1024 * 1024 / 4;
        uint32_t offset = 0;
        for (;;) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, offset, piece), nullptr);
            if (!reply)
                return false;
            const int length = xcb_get_property_value_length(reply);
            const char *value = static_cast<const char *>(xcb_get_property_value(reply));
            *type = reply->type;
            if (reply->type == m_incr) {
                if (incrSize && length >= 4)
                    std::memcpy(incrSize, value, 4);
            } else if (length > m_limit - into.size()) {
                // Checked piece by piece, before it is kept: an owner may offer without end.
                std::free(reply);
                m_tooLong = true;
                return false;
            } else if (length > 0) {
                try {
                    into.append(value, length);
                } catch (...) {
                    std::free(reply);
                    throw;
                }
            }
            const bool last = reply->bytes_after == 0;
            std::free(reply);
            if (last)
                return *type != XCB_ATOM_NONE;
            offset += uint32_t(length) / 4;
        }
    }

    bool receive(QByteArray &bytes, Progress &progress)
    {
        xcb_atom_t type = XCB_ATOM_NONE;
        uint32_t incrSize = 0;
        if (!readProperty(bytes, &type, &incrSize))
            return false;
        if (type != m_incr)
            return true;
        // A long transfer: a piece each time the owner sets the property
        // again, an empty one at the end.
        const qint64 total = incrSize;
        try {
            bytes.reserve(qsizetype(std::min<qint64>({total, qint64(1) << 30, qint64(m_limit)})));
        } catch (const std::bad_alloc &) {
            // the size is only a hint
        }
        for (;;) {
            // Once the box shows, the user may cancel a transfer that stalls;
            // until then the window is not answering, and the bound is short.
            m_deadline = QDeadlineTimer(m_started.elapsed() >= progressDelay() ? stalledBound : pasteAnswerBound);
            xcb_generic_event_t *e = next(
                [&](xcb_generic_event_t *ev) {
                    const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(ev);
                    return (ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == m_window
                        && p->atom == m_property && p->state == XCB_PROPERTY_NEW_VALUE;
                },
                &progress, bytes.size(), total);
            if (!e)
                return false;
            std::free(e);
            const qsizetype before = bytes.size();
            if (!readProperty(bytes, &type, nullptr))
                return false;
            if (bytes.size() == before)
                return true;
        }
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE, m_primary = XCB_ATOM_NONE, m_property = XCB_ATOM_NONE,
               m_incr = XCB_ATOM_NONE, m_utf8 = XCB_ATOM_NONE, m_textPlainUtf8 = XCB_ATOM_NONE,
               m_string = XCB_ATOM_NONE;
    bool m_ready = false;
    qsizetype m_limit;
    bool m_tooLong = false;
    QElapsedTimer m_started;
    QDeadlineTimer m_deadline;
};

bool ownedHere(QClipboard::Mode mode)
{
    const QClipboard *clipboard = QApplication::clipboard();
    return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

} // namespace

PastedText::PastedText(QClipboard::Mode mode, QWidget *widget, qsizetype limit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || ownedHere(mode)) {
        m_data = QApplication::clipboard()->mimeData(mode);
        return;
    }
    // One paste at a time: the box of a long one takes events, and with them
    // perhaps another paste.
    static bool fetching = false;
    if (fetching)
        return;
    fetching = true;
    struct Done
    {
        ~Done() { fetching = false; }
    } done;
    const QString caption = widget ? widget->window()->windowTitle() : QString();
    m_progress = modal().progress(caption, QStringLiteral("Pasting"), true);
    try {
        SelectionRequest request(limit);
        std::optional<Fetched> fetched = request.fetch(mode, *m_progress);
        if (request.tooLong())
            throw core::Error(QStringLiteral("Text exceeds memo capacity"));
        if (!fetched)
            return;
        if (fetched->utf8) {
            // As the program's own copy, the bytes received and no copy of
            // them: pasted as they are where the text is UTF-8.
            m_fetched = std::make_unique<ClipboardText>(std::move(fetched->bytes), true);
        } else {
            m_fetched = std::make_unique<QMimeData>();
            m_fetched->setText(QString::fromLatin1(fetched->bytes));
        }
    } catch (const std::bad_alloc &) {
        // Reported as a failed allocation is, but as a failure that changed
        // nothing: the text is not yet touched.
        throw core::Error(QStringLiteral("Out of memory"));
    }
    m_data = m_fetched.get();
}

PastedText::~PastedText() = default;

} // namespace platform
