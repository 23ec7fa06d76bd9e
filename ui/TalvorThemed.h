#ifndef UI_TALVORTHEMED_H_
#define UI_TALVORTHEMED_H_

// What every kit class offers whatever its Qt base: a dark or light theme, and
// the set-up it runs once a .ui file has created it and applied its properties.
class TalvorThemed {
 public:
  virtual ~TalvorThemed() = default;

  virtual void setDarkTheme(bool dark_theme) = 0;
  virtual bool darkTheme() const = 0;

  // Runs after loading from a .ui file: turns the control dark; classes add
  // their own steps (enabling, background drawing).
  virtual void awakeFromUi() { setDarkTheme(true); }
};

#endif  // UI_TALVORTHEMED_H_
