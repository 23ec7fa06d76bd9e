#ifndef UI_TALVORCONTROL_H_
#define UI_TALVORCONTROL_H_

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "ui/TalvorThemed.h"

// What the kit's controls share: target and action, a tag, a text alignment,
// and the enabled state (QWidget's). Controls take no keyboard focus.
class TalvorControl : public QWidget, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(QString action READ actionName WRITE setActionName)
  Q_PROPERTY(qint64 tag READ tag WRITE setTag)
  Q_PROPERTY(int alignment READ alignment WRITE setAlignment)
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)

 public:
  // The control's text alignment values.
  static constexpr int kAlignmentLeft = 0;
  static constexpr int kAlignmentRight = 1;
  static constexpr int kAlignmentCenter = 2;

  explicit TalvorControl(QWidget* parent = nullptr);

  QObject* target() const { return target_; }
  // Held weakly. Null lets the action travel up the parents.
  void setTarget(QObject* target) { target_ = target; }
  const QByteArray& action() const { return action_; }
  void setAction(const QByteArray& action) { action_ = action; }
  QString actionName() const { return QString::fromUtf8(action_); }
  void setActionName(const QString& action) { action_ = action.toUtf8(); }
  bool hasAction() const { return !action_.isEmpty(); }

  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  int alignment() const { return alignment_; }
  void setAlignment(int alignment);

  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;

 protected:
  // Sends the action with this control as sender.
  bool SendAction();

  bool dark_theme_ = false;

 private:
  QPointer<QObject> target_;
  QByteArray action_;
  int64_t tag_ = 0;
  int alignment_ = kAlignmentLeft;
};

#endif  // UI_TALVORCONTROL_H_
