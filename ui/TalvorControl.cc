/*
 * Implements the shared base: setters that repaint, and SendAction(), which passes the stored
 * action and target to TalvorUI with the control as sender.
 */
#include "ui/TalvorControl.h"

#include "ui/TalvorUI.h"

TalvorControl::TalvorControl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void TalvorControl::setAlignment(int alignment) {
  alignment_ = alignment;
  update();
}

void TalvorControl::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  update();
}

bool TalvorControl::SendAction() {
  return TalvorUI::sendAction(action_, target_, this);
}
