#ifndef APP_VIEWCONTROLLER_H_
#define APP_VIEWCONTROLLER_H_

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Loads the interface definition `name` (a .ui file compiled into the
// program) with the kit's classes and the player view registered. Returns
// null, after logging why, when it cannot be loaded.
QWidget* LoadInterface(const QString& name, QWidget* parent = nullptr);

// A screen controller: owns the interface definition named at construction,
// loads it on the first call of view() and then runs viewDidLoad().
class ViewController : public QObject {
  Q_OBJECT

 public:
  explicit ViewController(const QString& nib_name, QObject* parent = nullptr);
  // Deletes the view unless something else (a window) took it over.
  ~ViewController() override;

  QWidget* view();
  bool isViewLoaded() const { return view_ != nullptr; }
  const QString& nibName() const { return nib_name_; }

 protected:
  virtual void viewDidLoad() {}

  // The control named `name` in the loaded view, or null.
  template <typename T>
  T* outlet(const char* name) const {
    return view_ ? view_->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }

 private:
  QString nib_name_;
  QPointer<QWidget> view_;
};

#endif  // APP_VIEWCONTROLLER_H_
