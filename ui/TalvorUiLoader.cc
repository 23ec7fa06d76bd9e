/*
 * Lets .ui files name the kit's classes. While load() builds the tree, QUiLoader calls
 * createWidget() for the widgets it meets; that looks the class name up in a fixed table and
 * leaves unknown names to Qt. loadUi() then makes a second pass over the finished tree to run
 * awakeFromUi().
 */
#include "ui/TalvorUiLoader.h"

#include <functional>
#include <map>

#include "ui/TalvorAudioGraph.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorClipView.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorScrollView.h"
#include "ui/TalvorScroller.h"
#include "ui/TalvorSlider.h"
#include "ui/TalvorSwitch.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTabViewItem.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorView.h"
#include "ui/TalvorWindow.h"

namespace {

using Factory = std::function<QWidget*(QWidget*)>;

// T needs a constructor that can be called with just a parent.
template <typename T>
Factory Make() {
  return [](QWidget* parent) -> QWidget* { return new T(parent); };
}

const std::map<QString, Factory>& Factories() {
  // Built on first use, then shared. TalvorScroller has its own lambda because its constructor
  // takes an orientation first. A kit class missing from this table falls through to QUiLoader.
  static const std::map<QString, Factory> factories = {
      {QStringLiteral("TalvorAudioGraph"), Make<TalvorAudioGraph>()},
      {QStringLiteral("TalvorButton"), Make<TalvorButton>()},
      {QStringLiteral("TalvorClipView"), Make<TalvorClipView>()},
      {QStringLiteral("TalvorCombobox"), Make<TalvorCombobox>()},
      {QStringLiteral("TalvorImageButton"), Make<TalvorImageButton>()},
      {QStringLiteral("TalvorLabel"), Make<TalvorLabel>()},
      {QStringLiteral("TalvorScrollView"), Make<TalvorScrollView>()},
      {QStringLiteral("TalvorScroller"),
       [](QWidget* parent) -> QWidget* { return new TalvorScroller(Qt::Vertical, parent); }},
      {QStringLiteral("TalvorSlider"), Make<TalvorSlider>()},
      {QStringLiteral("TalvorSwitch"), Make<TalvorSwitch>()},
      {QStringLiteral("TalvorTabView"), Make<TalvorTabView>()},
      {QStringLiteral("TalvorTabViewItem"), Make<TalvorTabViewItem>()},
      {QStringLiteral("TalvorTextField"), Make<TalvorTextField>()},
      {QStringLiteral("TalvorView"), Make<TalvorView>()},
      {QStringLiteral("TalvorWindow"), Make<TalvorWindow>()},
  };
  return factories;
}

}  // namespace

TalvorUiLoader::TalvorUiLoader(QObject* parent) : QUiLoader(parent) {}

QWidget* TalvorUiLoader::createWidget(const QString& class_name,
                                      QWidget* parent,
                                      const QString& name) {
  const auto found = Factories().find(class_name);
  if (found == Factories().end())
    return QUiLoader::createWidget(class_name, parent, name);
  QWidget* widget = found->second(parent);
  widget->setObjectName(name);
  return widget;
}

QWidget* TalvorUiLoader::loadUi(QIODevice* device, QWidget* parent) {
  QWidget* root = load(device, parent);
  if (!root)
    return nullptr;
  // awakeFromUi() waits until load() has returned, when properties and children are in place. The
  // list is collected beforehand, so widgets that awakeFromUi() creates are not visited.
  // findChildren() leaves out the root, hence the prepend.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (auto* themed = dynamic_cast<TalvorThemed*>(widget))
      themed->awakeFromUi();
  }
  return root;
}

QStringList TalvorUiLoader::kitClassNames() {
  QStringList names;
  // std::map iterates in key order, so the names come out sorted.
  for (const auto& [name, factory] : Factories())
    names << name;
  return names;
}
