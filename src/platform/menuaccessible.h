#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace platform {

/**
 * Menus as a screen reader reads them: each item's key binding in the form
 * the GTK menus give it ("n;<Alt>f:n;<Primary>n": its access key, the keys
 * that reach it from the menu bar, and its shortcut), which the toolkit's
 * own items give as "Ctrl+N" alone, a form screen readers do not read; a
 * menu named as its item in the menu bar.
 */
namespace menuaccessible {

/** Takes over the accessible objects of the items of @p bar and of its menus (once per bar). */
void install(QMenuBar *bar);
/** The same for a menu shown on its own (a context menu). */
void install(QMenu *popup);

/** The key binding of @p action as above; empty parts where it has no access key or no shortcut. */
QString keyBinding(QAction *action);

} // namespace menuaccessible
} // namespace platform
