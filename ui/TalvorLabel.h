#ifndef UI_TALVORLABEL_H_
#define UI_TALVORLABEL_H_

#include "ui/TalvorColor.h"
#include "ui/TalvorControl.h"
#include "ui/TalvorUIListener.h"

// One line of text, optionally highlighted while hovered (style 1) or on a
// filled background (style 2), cut with "..." when it does not fit. A label
// with a listener reports clicks to it with its tag (the rows of a combo box
// list).
class TalvorLabel : public TalvorControl {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(int style READ style WRITE setStyle)
  Q_PROPERTY(int textSize READ textSize WRITE setTextSize)
  Q_PROPERTY(bool textBold READ textBold WRITE setTextBold)
  Q_PROPERTY(int paddingLeft READ paddingLeft WRITE setPaddingLeft)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
  Q_PROPERTY(
      QColor darkMoveBackgroundColor READ darkMoveBackgroundColor WRITE setDarkMoveBackgroundColor)
  Q_PROPERTY(QColor lightMoveBackgroundColor READ lightMoveBackgroundColor WRITE
                 setLightMoveBackgroundColor)
  Q_PROPERTY(QColor darkFontColor READ darkFontColor WRITE setDarkFontColor)
  Q_PROPERTY(QColor lightFontColor READ lightFontColor WRITE setLightFontColor)

 public:
  static constexpr int kStylePlain = 0;
  static constexpr int kStyleHover = 1;
  static constexpr int kStyleFilled = 2;
  static constexpr double kCornerRadius = 4;
  // A cut text and its "..." end this far short of the text box.
  static constexpr double kTruncationMargin = 16;

  // Paragraph alignments the text is drawn with.
  static constexpr int kParagraphLeft = 0;
  static constexpr int kParagraphRight = 1;
  static constexpr int kParagraphCenter = 2;
  static constexpr int kParagraphNatural = 4;

  explicit TalvorLabel(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  int style() const { return style_; }
  void setStyle(int style);
  int textSize() const { return text_size_; }
  void setTextSize(int size);
  bool textBold() const { return text_bold_; }
  void setTextBold(bool bold);
  int paddingLeft() const { return padding_left_; }
  void setPaddingLeft(int padding);
  // Not owned; null removes it.
  void setListener(TalvorLabelObjectListener* listener) { listener_ = listener; }
  bool hasMove() const { return move_; }
  // Clears the hover flag.
  void reset();

  QColor backgroundColor() const { return background_color_.color(); }
  virtual void setBackgroundColor(const QColor& color);
  QColor darkMoveBackgroundColor() const { return dark_move_background_color_.color(); }
  void setDarkMoveBackgroundColor(const QColor& c) { Store(dark_move_background_color_, c); }
  QColor lightMoveBackgroundColor() const { return light_move_background_color_.color(); }
  void setLightMoveBackgroundColor(const QColor& c) { Store(light_move_background_color_, c); }
  QColor darkFontColor() const { return dark_font_color_.color(); }
  void setDarkFontColor(const QColor& c) { Store(dark_font_color_, c); }
  QColor lightFontColor() const { return light_font_color_.color(); }
  void setLightFontColor(const QColor& c) { Store(light_font_color_, c); }

  void awakeFromUi() override;

  // What the next drawing shows: the text box, the text as drawn (cut or
  // whole), the background behind it, the text colour and the paragraph
  // alignment.
  QRectF textBox() const;
  QString shownText() const;
  QColor shownBackground() const;
  QColor shownFontColor() const;
  int paragraphAlignment() const;

 protected:
  // Maps the control's alignment to the paragraph alignment; other values
  // keep `current`.
  virtual int MapAlignment(int control_alignment, int current) const;

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  void Store(TalvorColor& slot, const QColor& color);
  void SetMove(bool move);

  TalvorColor background_color_;

 private:
  QFont Font() const;
  bool Fits() const;

  bool move_ = false;
  QString text_;
  // The paragraph style's alignment persists between drawings.
  mutable int paragraph_alignment_ = kParagraphNatural;
  TalvorLabelObjectListener* listener_ = nullptr;
  int style_ = kStylePlain;
  int text_size_ = 13;
  bool text_bold_ = false;
  int padding_left_ = 0;
  TalvorColor dark_move_background_color_;
  TalvorColor light_move_background_color_;
  TalvorColor dark_font_color_;
  TalvorColor light_font_color_;
};

#endif  // UI_TALVORLABEL_H_
