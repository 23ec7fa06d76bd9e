/*
 * Builds a screen's widgets from its compiled-in definition, on the first call of view(), and
 * keeps them for the controller. Class names go through AppUiLoader, which makes the player view
 * itself and leaves the rest to the base loader.
 */
#include "app/ViewController.h"

#include <QFile>
#include <QtDebug>

#include <talvor/talvorplayer.h>

#include "ui/TalvorUiLoader.h"

namespace {

// The kit's loader, plus the framework's player view.
class AppUiLoader : public TalvorUiLoader {
 public:
  QWidget* createWidget(const QString& class_name, QWidget* parent, const QString& name) override {
    if (class_name != QLatin1String("TalvorPlayer"))
      return TalvorUiLoader::createWidget(class_name, parent, name);
    auto* player = new TalvorPlayer(parent);
    // outlet() finds controls by object name, so the player needs the name from the definition.
    player->setObjectName(name);
    return player;
  }
};

}  // namespace

QWidget* LoadInterface(const QString& name, QWidget* parent) {
  QFile file(QStringLiteral(":/ui/%1.ui").arg(name));
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning("cannot open the interface definition %s", qPrintable(name));
    return nullptr;
  }
  AppUiLoader loader;
  QWidget* view = loader.loadUi(&file, parent);
  if (!view)
    qWarning("cannot load the interface definition %s: %s", qPrintable(name),
             qPrintable(loader.errorString()));
  return view;
}

ViewController::ViewController(const QString& nib_name, QObject* parent)
    : QObject(parent), nib_name_(nib_name) {}

ViewController::~ViewController() {
  // A view with a parent is left for that parent to delete.
  if (view_ && !view_->parent())
    delete view_;
}

QWidget* ViewController::view() {
  if (!view_) {
    // Stored before viewDidLoad runs, because outlet() searches view_ and a nested view() call
    // must not load again.
    view_ = LoadInterface(nib_name_);
    if (view_)
      viewDidLoad();
  }
  return view_;
}
