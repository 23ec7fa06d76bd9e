#ifndef UI_TALVORUI_H_
#define UI_TALVORUI_H_

#include <QByteArray>
#include <QFont>
#include <QPoint>
#include <QPointer>

class QFontMetricsF;
class QObject;
class QWidget;
class TalvorCombobox;

// The kit's entry point. Everything here runs on the GUI thread.
//
// initUI() installs the application-wide mouse monitors that open and close
// combo box popups: a click on a visible combo box opens its popup, a click on
// another closes the first and opens the second, a click elsewhere closes it,
// and so does the application losing activation (a click in another
// application). Call it once, after the QApplication exists and before any
// window is shown.
class TalvorUI {
 public:
  TalvorUI() = delete;

  // Returns false only if the monitors' listener cannot be created.
  static bool initUI();
  // The monitors stay installed until the process ends.
  static void shutdownUI();

  // Searches the children of `view` (skipping hidden ones and their subtrees)
  // for a combo box under `window_point`, a position in the coordinates of
  // `view`'s window. A later match overwrites an earlier one, so the deepest
  // and last matching combo box wins.
  static void check(QWidget* view, QPoint window_point, QPointer<TalvorCombobox>* control);
  static void checkCombobox(TalvorCombobox* combobox,
                            QPoint window_point,
                            QPointer<TalvorCombobox>* control);
  // Forgets the open combo box.
  static void doClose();
  // The combo box whose popup the monitors opened, or null.
  static TalvorCombobox* openCombobox();

  // The kit's face ("Lucida Grande", then fallbacks present on Linux, CJK
  // included) at `size` points; a point is one device-independent pixel.
  static QFont font(int size, bool bold = false);
  // The CJK face whose glyph forms Han characters take (e.g. "Noto Sans CJK
  // JP" for Japanese), tried before the Latin faces; empty (the default)
  // for none.
  static void setCjkFontFamily(const QString& family);

  // Drops characters (whole graphemes) from the end of `text` until it is at
  // most `max_width` wide with `metrics`, or empty.
  static QString shortenToWidth(const QString& text,
                                const QFontMetricsF& metrics,
                                double max_width);

  // Target and action. An action is the name of an invokable method taking
  // either a QObject* (the sender) or nothing. With a target, only the target
  // is asked; without one, the action travels up the sender's parents and then
  // to the application delegate. Returns whether someone received it.
  static bool sendAction(const QByteArray& action, QObject* target, QObject* sender);
  static void setApplicationDelegate(QObject* delegate);
  static QObject* applicationDelegate();

  // The focus rule of the kit's controls: a mouse down first ends editing by
  // taking the focus away from whatever holds it.
  static void dropFirstResponder();
};

#endif  // UI_TALVORUI_H_
