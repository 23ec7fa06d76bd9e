// The three Debian packages as a user gets them: CPack builds them from this
// build, dpkg -x unpacks them into a private root, and what they installed
// runs from there: the installed talvor-play lists the decoders, and a tiny
// host builds against the installed -dev package and runs. Their fields,
// menu entry, metainfo and icons are checked with Debian's own tools.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/run_program.h"

namespace {

using test_support::Execute;
using test_support::Outcome;

// Reads one control field from a package file; dpkg-deb ends the value with a newline, which is
// trimmed off.
QString Field(const QString& deb, const char* field) {
  return Execute("dpkg-deb", {"-f", deb, field}).output.trimmed();
}

// Packaging is slow, so it runs once for the suite and the tests share its result through the
// static work_. Below that directory, debs holds the packages, root the unpacked files and
// host-build the build tree of the last test.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Allocated by hand because it must outlive this function: QTemporaryDir removes the whole
    // tree when it is destroyed, which TearDownTestSuite does after the last test.
    work_ = new QTemporaryDir();
    ASSERT_TRUE(work_->isValid());
    const Outcome cpack =
        Execute("cpack", {"-G", "DEB", "--config", TALVOR_BUILD_DIR "/CPackConfig.cmake", "-B",
                          work_->filePath("debs")});
    ASSERT_EQ(cpack.exit_code, 0) << cpack.output.toStdString();
    for (const char* name : {"talvor-player", "talvor-player-dev", "talvor-player-app"}) {
      const QString deb = work_->filePath(
          QStringLiteral("debs/%1_%2_amd64.deb").arg(QLatin1String(name), TALVOR_VERSION));
      ASSERT_TRUE(QFile::exists(deb)) << deb.toStdString();
      // dpkg -x only extracts files, so it needs no root rights, runs no maintainer scripts and
      // checks no dependencies. All three packages go into one root, where the programs and the
      // development files meet the library they need.
      const Outcome unpack = Execute("dpkg", {"-x", deb, work_->filePath("root")});
      ASSERT_EQ(unpack.exit_code, 0) << unpack.output.toStdString();
    }
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }

  static QString Deb(const char* name) {
    return work_->filePath(
        QStringLiteral("debs/%1_%2_amd64.deb").arg(QLatin1String(name), TALVOR_VERSION));
  }
  // The packages install below /usr, so paths are given relative to that; an empty path gives the
  // prefix itself.
  static QString Root(const QString& path) { return work_->filePath("root/usr/" + path); }
  // The installed programs find the installed library.
  static QProcessEnvironment InstalledEnvironment() {
    // Starts from the caller's environment to keep PATH and the rest, then points the loader at
    // the unpacked library directory, which is not among its default places.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_LIBRARY_PATH", Root("lib"));
    return environment;
  }

  static QTemporaryDir* work_;
};

QTemporaryDir* PackageTest::work_ = nullptr;

TEST_F(PackageTest, EachPackageHoldsItsPartAndNamesWhatItNeeds) {
  // An exact version, so the headers and the application cannot be installed beside a different
  // build of the library.
  const QString framework = QStringLiteral("talvor-player (= %1)").arg(TALVOR_VERSION);
  const struct {
    const char* name;
    std::vector<const char*> depends;
    std::vector<QString> files;
  } kPackages[] = {
      {"talvor-player",
       {"libqt6widgets6", "libsrtp2-1", "libopus0", "libavcodec59", "libsdl2-2.0-0"},
       {"lib/libTalvorPlayer.so.1"}},
      {"talvor-player-dev",
       {"qt6-base-dev"},
       {"include/talvor/talvorplayer.h", "include/talvor/talvorplayer_objects.h",
        "lib/libTalvorPlayer.so", "lib/cmake/TalvorPlayer/TalvorPlayerConfig.cmake",
        "lib/pkgconfig/TalvorPlayer.pc"}},
      {"talvor-player-app",
       {"libqt6widgets6", "libqt6uitools6"},
       {"bin/TalvorPlayerApp", "bin/talvor-play",
        "share/applications/org.talvor.TalvorPlayerApp.desktop",
        "share/metainfo/org.talvor.TalvorPlayerApp.metainfo.xml"}},
  };
  for (const auto& package : kPackages) {
    SCOPED_TRACE(package.name);
    const QString depends = Field(Deb(package.name), "Depends");
    // Matched as substrings, so a version constraint after the name, as in "libopus0 (>= 1.1)",
    // does no harm.
    for (const char* dependency : package.depends)
      EXPECT_TRUE(depends.contains(QLatin1String(dependency))) << depends.toStdString();
    // The library package is the one the other two depend on, so it is left out here.
    if (QLatin1String(package.name) != QLatin1String("talvor-player")) {
      EXPECT_TRUE(depends.contains(framework)) << depends.toStdString();
    }
    // dpkg-deb lists paths with a leading "./". These are substring matches too:
    // libTalvorPlayer.so.1 would also be found in a longer versioned name.
    const QString contents = Execute("dpkg-deb", {"-c", Deb(package.name)}).output;
    for (const QString& file : package.files)
      EXPECT_TRUE(contents.contains("./usr/" + file)) << file.toStdString();
  }
  // Only the -dev package holds headers.
  EXPECT_FALSE(Execute("dpkg-deb", {"-c", Deb("talvor-player-app")}).output.contains("include/"));
}

TEST_F(PackageTest, MenuEntryMetainfoAndIconsAreValid) {
  const Outcome desktop = Execute("desktop-file-validate",
                                  {Root("share/applications/org.talvor.TalvorPlayerApp.desktop")});
  EXPECT_EQ(desktop.exit_code, 0) << desktop.output.toStdString();
  // With --no-net the links in the metainfo are not fetched, so the result does not depend on a
  // connection; --pedantic adds the strictest class of hints.
  const Outcome metainfo =
      Execute("appstreamcli", {"validate", "--no-net", "--pedantic",
                               Root("share/metainfo/org.talvor.TalvorPlayerApp.metainfo.xml")});
  EXPECT_EQ(metainfo.exit_code, 0) << metainfo.output.toStdString();
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    // Both %1 markers take the same number, giving 16x16 for 16. A missing or unreadable file
    // loads as a null image of size 0x0 and fails the size check.
    const QImage icon(Root(
        QStringLiteral("share/icons/hicolor/%1x%1/apps/org.talvor.TalvorPlayerApp.png").arg(size)));
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    // A tile with transparent corners.
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << size;
    EXPECT_EQ(icon.pixelColor(size / 2, size / 2).alpha(), 255) << size;
  }
}

TEST_F(PackageTest, InstalledTalvorPlayListsTheDecoders) {
  const Outcome play =
      Execute(Root("bin/talvor-play"), {"--list-decoders"}, InstalledEnvironment());
  ASSERT_EQ(play.exit_code, 0) << play.output.toStdString();
  bool listed = false;
  for (const QString& line : play.output.split('\n', Qt::SkipEmptyParts)) {
    // One JSON object is expected per line. A line that is not JSON parses to an empty object and
    // matches nothing, so other output between the decoders is tolerated.
    const QJsonObject decoder = QJsonDocument::fromJson(line.toUtf8()).object();
    listed = listed || (decoder["event"].toString() == "decoder" &&
                        decoder["name"].toString() == "FFMPEG_H264");
  }
  EXPECT_TRUE(listed) << play.output.toStdString();
}

TEST_F(PackageTest, AHostBuildsAgainstTheInstalledDevPackage) {
  // Built inside the temporary directory, which keeps the source tree untouched and removes the
  // build with the suite.
  const QString build = work_->filePath("host-build");
  // The prefix path leads CMake's package search to lib/cmake/TalvorPlayer in the unpacked root.
  // Configure, compile and run each need the step before, hence the fatal checks between them.
  const Outcome configure =
      Execute("cmake", {"-S", TALVOR_SOURCE_DIR "/tests/player/host", "-B", build, "-G", "Ninja",
                        "-DCMAKE_PREFIX_PATH=" + Root("")});
  ASSERT_EQ(configure.exit_code, 0) << configure.output.toStdString();
  const Outcome compile = Execute("cmake", {"--build", build});
  ASSERT_EQ(compile.exit_code, 0) << compile.output.toStdString();
  const Outcome host = Execute(build + "/tiny_host", {}, InstalledEnvironment());
  EXPECT_EQ(host.exit_code, 0) << host.output.toStdString();
  EXPECT_TRUE(host.output.contains("host done 0")) << host.output.toStdString();
}

}  // namespace
