#ifndef UI_TALVORUILOADER_H_
#define UI_TALVORUILOADER_H_

#include <QStringList>
#include <QUiLoader>

class QIODevice;

// Loads Qt Designer .ui files that use the kit's classes by name (promoted
// widgets whose class is, say, TalvorButton; their Q_PROPERTYs, colour slots
// included, are set from the file).
class TalvorUiLoader : public QUiLoader {
  Q_OBJECT

 public:
  explicit TalvorUiLoader(QObject* parent = nullptr);

  QWidget* createWidget(const QString& class_name,
                        QWidget* parent = nullptr,
                        const QString& name = QString()) override;

  // Loads the file, then runs every kit widget's awakeFromUi() (dark theme,
  // the class's own steps), as loading an interface definition does.
  // Returns null, with errorString() set, when the file cannot be loaded.
  QWidget* loadUi(QIODevice* device, QWidget* parent = nullptr);

  static QStringList kitClassNames();
};

#endif  // UI_TALVORUILOADER_H_
