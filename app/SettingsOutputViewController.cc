/*
 * Shows the decoders and GPUs it is handed as two lists of text. setCodec fills the decoder list
 * and then calls setGpu for the selected decoder, so the two lists stay matched; setGpu can also
 * be called by itself. An event filter on the page's own view turns its show event into
 * viewDidAppear. A null label_output_video_codec_ means the page has no usable controls, and the
 * methods that touch them return early.
 */
#include "app/SettingsOutputViewController.h"

#include <QEvent>

#include "app/Globals.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorLabel.h"

void SettingsOutputViewController::viewDidLoad() {
  label_output_video_codec_ = outlet<TalvorLabel>("labelOutputVideoCodec");
  combobox_output_video_codec_ = outlet<TalvorCombobox>("comboboxOutputVideoCodec");
  label_output_video_codec_gpu_ = outlet<TalvorLabel>("labelOutputVideoCodecGpu");
  combobox_output_video_codec_gpu_ = outlet<TalvorCombobox>("comboboxOutputVideoCodecGpu");
  if (!label_output_video_codec_ || !combobox_output_video_codec_ ||
      !label_output_video_codec_gpu_ || !combobox_output_video_codec_gpu_) {
    qWarning("the interface definition %s lacks controls of the Output page",
             qPrintable(nibName()));
    // Stands for all four controls in the later checks, so it is cleared even if it was the one
    // found.
    label_output_video_codec_ = nullptr;
    return;
  }
  Globals::addLabelControl(label_output_video_codec_, QStringLiteral("codec"));
  Globals::addLabelControl(label_output_video_codec_gpu_, QStringLiteral("gpu"));
  // Installed only after the controls are known to exist, so a page that lacks some never gets
  // show events here.
  view()->installEventFilter(this);
}

bool SettingsOutputViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view() && event->type() == QEvent::Show)
    viewDidAppear();
  return ViewController::eventFilter(watched, event);
}

void SettingsOutputViewController::viewDidAppear() {
  if (!label_output_video_codec_)
    return;
  combobox_output_video_codec_->setEnabled(true);
  combobox_output_video_codec_gpu_->setEnabled(true);
}

void SettingsOutputViewController::setCodec(
    const std::vector<std::shared_ptr<TalvorPlayerVideoCodec>>& codecs) {
  // The order matters: view() loads the page on first use and so sets the label tested next. Lists
  // can therefore be delivered before the page has ever been shown.
  if (!view() || !label_output_video_codec_)
    return;
  QStringList entries;
  for (const auto& codec : codecs) {
    entries << codec->description() +
                   (codec->hardwareAccelerated() ? QString() : QStringLiteral(" - Software"));
  }
  combobox_output_video_codec_->setData(entries);
  combobox_output_video_codec_->setEnabled(true);
  // Read after setData, so the position refers to the new entries. With no decoders the test fails
  // for any position, and an empty GPU list clears the old entries.
  const uint64_t selected = combobox_output_video_codec_->selectedIndex();
  setGpu(selected < codecs.size() ? codecs[selected]->gpus() : TalvorPlayerGpuList{});
}

void SettingsOutputViewController::setGpu(const TalvorPlayerGpuList& gpus) {
  if (!view() || !label_output_video_codec_)
    return;
  QStringList entries;
  // A null GPU still gets an entry, such as "1 - " for the second, so that positions in the list
  // keep matching indexes in gpus.
  for (size_t i = 0; i < gpus.size(); ++i)
    entries << QStringLiteral("%1 - %2").arg(i).arg(gpus[i] ? gpus[i]->name() : QString());
  combobox_output_video_codec_gpu_->setData(entries);
  combobox_output_video_codec_gpu_->setEnabled(true);
}

void SettingsOutputViewController::setDarkTheme(bool dark_theme) {
  if (!label_output_video_codec_)
    return;
  label_output_video_codec_->setDarkTheme(dark_theme);
  combobox_output_video_codec_->setDarkTheme(dark_theme);
  label_output_video_codec_gpu_->setDarkTheme(dark_theme);
  combobox_output_video_codec_gpu_->setDarkTheme(dark_theme);
}
