#ifndef APP_SCREENSHOTWHENPLAYING_H_
#define APP_SCREENSHOTWHENPLAYING_H_

#include <QString>
#include <QWidget>

class MainViewController;

// Once the main screen has shown "Playing" for `settle_ms`, saves what the
// display shows of `window` (the video's own window included) as a PNG at
// `path`, prints the path on standard output and closes the window. If that
// has not happened after `timeout_ms`, or the file cannot be written, says so
// on standard error and closes the window with exit status 1.
void SaveScreenshotWhenPlaying(MainViewController* screen,
                               QWidget* window,
                               const QString& path,
                               int settle_ms,
                               int timeout_ms);

#endif  // APP_SCREENSHOTWHENPLAYING_H_
