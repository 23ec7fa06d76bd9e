/*
 * Turns mouse presses anywhere in the application into opening and closing combo box popups, and
 * supplies the kit's font, text shortening and action dispatch. A press arriving at a window is
 * matched against its combo boxes by check(), then compared with g_hook, the box whose popup is
 * open: a press on that box or on none goes to its testPoint(), and a different box replaces it.
 * An opened box is handed g_listener, whose delegate leads back to doClose(), which clears g_hook.
 */
#include "ui/TalvorUI.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "ui/TalvorCombobox.h"
#include "ui/TalvorUIListener.h"

namespace {

// The TalvorUI class as the delegate of its own listener.
class TalvorUIDelegate : public TalvorUIObjectDelegate {
 public:
  void doClose() override { TalvorUI::doClose(); }
};

// The local monitor: sees every mouse down of this application once, at the
// window it arrives at, before any widget does; it never consumes the event.
class LocalMouseMonitor : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

TalvorUIDelegate g_delegate;
std::unique_ptr<TalvorUIObjectListener> g_listener;
// Weak pointer: it turns null when the combo box is destroyed, so a later press finds no open
// popup instead of a dangling pointer.
QPointer<TalvorCombobox> g_hook;
// Handles of the two monitors: the application-state connection (the global
// one) and the event filter (the local one).
QMetaObject::Connection g_event_talvor_ui1;
LocalMouseMonitor* g_event_talvor_ui2 = nullptr;
QPointer<QObject> g_application_delegate;
QString g_cjk_font_family;

void GlobalMouseDown() {
  if (g_hook)
    g_hook->closePopupWindow();
  g_hook = nullptr;
}

// A widget without a native window yet has a null handle and cannot match. A QWindow that belongs
// to no top-level widget gives null, and its press is ignored.
QWidget* WidgetOfWindow(QWindow* window) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == window)
      return top;
  }
  return nullptr;
}

void LocalMouseDown(QWidget* window, QPoint window_point, QPoint screen_point) {
  QPointer<TalvorCombobox> hit;
  TalvorUI::check(window, window_point, &hit);
  // Equal means either a press on the box already open, or no hit and no open popup. Past this
  // test a null hit implies a non-null g_hook, so the last line needs no null check.
  if (hit == g_hook) {
    if (g_hook)
      g_hook->testPoint(screen_point);
    return;
  }
  if (hit) {
    if (g_hook)
      g_hook->closePopupWindow();
    g_hook = nullptr;
    hit->setListener(g_listener.get());
    hit->openPopupWindow();
    // Set last, so a doClose() made while the old popup closes or the new one opens cannot erase
    // the new entry.
    g_hook = hit;
    return;
  }
  g_hook->testPoint(screen_point);
}

bool LocalMouseMonitor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The second press of a double click arrives as MouseButtonDblClick, not as another press. Qt
  // delivers a press to the QWindow and then to widgets; accepting only window objects keeps it
  // from being handled twice.
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
      watched->isWindowType()) {
    if (QWidget* window = WidgetOfWindow(static_cast<QWindow*>(watched))) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      LocalMouseDown(window, mouse->position().toPoint(), mouse->globalPosition().toPoint());
    }
  }
  return false;
}

// Finds a method called `action` that takes the sender or nothing, preferring
// the most derived class.
bool Invoke(QObject* receiver, const QByteArray& action, QObject* sender) {
  // Inherited methods have the lower indexes, so counting down meets derived classes first. The
  // first match decides: its invoke() result is returned without trying another overload. A single
  // parameter must be exactly QObject*; one of type QWidget* is passed over.
  const QMetaObject* meta = receiver->metaObject();
  for (int i = meta->methodCount() - 1; i >= 0; --i) {
    const QMetaMethod method = meta->method(i);
    if (method.name() != action || method.methodType() == QMetaMethod::Signal)
      continue;
    if (method.parameterCount() == 0)
      return method.invoke(receiver, Qt::DirectConnection);
    if (method.parameterCount() == 1 &&
        method.parameterMetaType(0) == QMetaType::fromType<QObject*>())
      return method.invoke(receiver, Qt::DirectConnection, Q_ARG(QObject*, sender));
  }
  return false;
}

}  // namespace

bool TalvorUI::initUI() {
  // g_listener doubles as the started flag, so a second call does not install the monitors twice.
  if (g_listener)
    return true;
  g_listener = std::make_unique<TalvorUIObjectListener>();
  g_listener->setDelegate(&g_delegate);

  // Clicks in other applications cannot be seen on Linux; the application
  // losing activation stands for them.
  g_event_talvor_ui1 = QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                                        [](Qt::ApplicationState state) {
                                          if (state != Qt::ApplicationActive)
                                            GlobalMouseDown();
                                        });
  g_event_talvor_ui2 = new LocalMouseMonitor;
  g_event_talvor_ui2->setParent(qApp);
  qApp->installEventFilter(g_event_talvor_ui2);
  return true;
}

void TalvorUI::shutdownUI() {}

void TalvorUI::check(QWidget* view, QPoint window_point, QPointer<TalvorCombobox>* control) {
  for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A child that is itself a window has its own origin, so window_point has no meaning inside
    // it.
    if (child->isHidden() || child->isWindow())
      continue;
    if (auto* combobox = qobject_cast<TalvorCombobox*>(child))
      checkCombobox(combobox, window_point, control);
    check(child, window_point, control);
  }
}

void TalvorUI::checkCombobox(TalvorCombobox* combobox,
                             QPoint window_point,
                             QPointer<TalvorCombobox>* control) {
  // A 120 by 24 box at (40, 100) covers x 40 to 159 and y 100 to 123, so (159, 123) hits and (160,
  // 123) misses.
  const QRect in_window(combobox->mapTo(combobox->window(), QPoint(0, 0)), combobox->size());
  if (in_window.contains(window_point))
    *control = combobox;
}

void TalvorUI::doClose() {
  // The popup itself is not closed here. With g_hook null, the next press on the same box opens it
  // again rather than going to testPoint().
  g_hook = nullptr;
}

TalvorCombobox* TalvorUI::openCombobox() {
  return g_hook;
}

void TalvorUI::setCjkFontFamily(const QString& family) {
  g_cjk_font_family = family;
}

QFont TalvorUI::font(int size, bool bold) {
  QFont font;
  // Han characters take the glyph forms of the CJK family chosen, which
  // therefore comes first when one is: after a Latin face, Qt's fallback
  // would pick the system's first CJK face whatever the language.
  QStringList families = {QStringLiteral("Lucida Grande"), QStringLiteral("DejaVu Sans")};
  if (!g_cjk_font_family.isEmpty())
    families.prepend(g_cjk_font_family);
  // The chosen family is skipped so it is not listed twice. Choosing "Noto Sans CJK JP" gives JP,
  // Lucida Grande, DejaVu Sans, SC, TC, KR.
  for (const char* fallback :
       {"Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK JP", "Noto Sans CJK KR"}) {
    if (g_cjk_font_family != QLatin1String(fallback))
      families.append(QLatin1String(fallback));
  }
  font.setFamilies(families);
  font.setPixelSize(size > 0 ? size : 1);
  font.setBold(bold);
  return font;
}

QString TalvorUI::shortenToWidth(const QString& text,
                                 const QFontMetricsF& metrics,
                                 double max_width) {
  QString shortened = text;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shortened);
  // With letters 10 wide and a limit of 25, "abcd" (40) becomes "abc" (30), then "ab" (20). The
  // finder works on its own text, so it is rebuilt after each cut.
  while (!shortened.isEmpty() && metrics.horizontalAdvance(shortened) > max_width) {
    graphemes.toEnd();
    const qsizetype previous = graphemes.toPreviousBoundary();
    shortened.truncate(previous > 0 ? previous : 0);
    graphemes = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, shortened);
  }
  return shortened;
}

bool TalvorUI::sendAction(const QByteArray& action, QObject* target, QObject* sender) {
  if (action.isEmpty())
    return false;
  if (target)
    return Invoke(target, action, sender);
  // The walk starts at the sender's parent, so the sender's own methods are not tried. A null
  // sender goes straight to the application delegate.
  for (QObject* up = sender ? sender->parent() : nullptr; up; up = up->parent()) {
    if (Invoke(up, action, sender))
      return true;
  }
  return g_application_delegate && Invoke(g_application_delegate, action, sender);
}

void TalvorUI::setApplicationDelegate(QObject* delegate) {
  g_application_delegate = delegate;
}

QObject* TalvorUI::applicationDelegate() {
  return g_application_delegate;
}

void TalvorUI::dropFirstResponder() {
  if (QWidget* focus = QApplication::focusWidget())
    focus->clearFocus();
}
