// The open and save dialogs on the windowing system: each filter shown once
// under its own description, the chosen filter and name handed back, no
// file of the listed folder opened to show it, and nothing kept in the
// user's configuration.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <set>

#include "Dialogs.h"
#include "gui_fixture.h"

namespace {

// Runs `answer` on the file dialog once it is shown modally; the answer
// accepts or rejects it. A dialog that never comes fails the test when
// Execute returns without it.
void WhenTheFileDialogShows(std::function<void(QFileDialog&)> answer, bool& seen) {
  seen = false;
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, &seen] {
    auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!box || seen) return;
    seen = true;
    poll->stop();
    poll->deleteLater();
    answer(*box);
  });
  poll->start(20);
}

void RunEventsFor(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits until the dialog's model has listed `dir` with `count` entries.
void WaitForListing(QFileDialog& box, const QString& dir, int count) {
  auto* model = box.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 5000 && model->rowCount(model->index(dir)) < count)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(model->rowCount(model->index(dir)), count) << "the folder was not listed";
}

struct TFilterCase {
  const char* Name;
  const char* Filter;
  std::vector<const char*> Shown;  // the descriptions in the dialog's list
  int Choose;                      // the filter the user picks, from 1
};

class FileDialogFilters : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FileDialogFilters, ShowEachDescriptionOnceAndHandBackTheChoice) {
  const TFilterCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSaveDialog dialog(nullptr);
  dialog.SetTitle("Save Log As");
  dialog.SetFilter(c.Filter);
  dialog.SetInitialDir(dir.path().toStdString());
  bool seen = false;
  QStringList shown;
  WhenTheFileDialogShows(
      [&](QFileDialog& box) {
        auto* types = box.findChild<QComboBox*>("fileTypeCombo");
        if (types)
          for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
        if (types) types->setCurrentIndex(c.Choose - 1);
        box.selectFile(dir.filePath("log.out"));
        static_cast<QDialog&>(box).accept();
      },
      seen);
  ASSERT_TRUE(dialog.Execute());
  ASSERT_TRUE(seen);
  QStringList expected;
  for (const char* text : c.Shown) expected << text;
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(dialog.FilterIndex(), c.Choose);
  EXPECT_EQ(dialog.FileName(), dir.filePath("log.out").toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FileDialogFilters,
    ::testing::Values(
        TFilterCase{"DescriptionsNamingTheirPatterns", "Text files (*.txt)|*.txt|All files (*.*)|*.*",
                    {"Text files (*.txt)", "All files (*.*)"}, 2},
        TFilterCase{"DescriptionsWithoutPatterns", "Scripts|*.sql;*.txt|Everything|*", {"Scripts", "Everything"}, 1},
        TFilterCase{"ADescriptionNamingOtherPatterns", "Logs (*.log)|*.txt", {"Logs (*.log)"}, 1}),
    [](const ::testing::TestParamInfo<TFilterCase>& info) { return std::string(info.param.Name); });

// A folder of files whose names say nothing of their contents, as under
// /proc: listing it opens none of them.
TEST(FileDialog, ListsAFolderWithoutOpeningItsFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const char* names[] = {"kmsg", "notes", "data.bin", "readme"};
  for (const char* name : names) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nplain words, nothing more\n");
  }
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().toLocal8Bit().constData(), IN_OPEN | IN_ACCESS), 0);

  TOpenDialog dialog(nullptr);
  dialog.SetFilter("All files (*.*)|*");
  dialog.SetInitialDir(dir.path().toStdString());
  bool seen = false;
  WhenTheFileDialogShows(
      [&](QFileDialog& box) {
        WaitForListing(box, dir.path(), 4);
        RunEventsFor(300);  // the pictures and types of the files come later
        box.reject();
      },
      seen);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(seen);

  std::set<std::string> opened;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if (event->len > 0 && !(event->mask & IN_ISDIR)) opened.insert(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_TRUE(opened.empty()) << "opened " << *opened.begin();
}

TEST(FileDialog, KeepsNothingInTheUsersConfiguration) {
  QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/QtProject.conf";
  QFile before(config);
  bool existed = before.open(QIODevice::ReadOnly);
  QByteArray content = existed ? before.readAll() : QByteArray();
  before.close();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(dir.path().toStdString());
  bool seen = false;
  WhenTheFileDialogShows(
      [&](QFileDialog& box) {
        box.selectFile(dir.filePath("kept.txt"));
        static_cast<QDialog&>(box).accept();
      },
      seen);
  ASSERT_TRUE(dialog.Execute());
  QFile after(config);
  if (!existed) {
    EXPECT_FALSE(after.exists()) << config.toStdString() << " was written";
  } else {
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), content) << config.toStdString() << " was changed";
  }
}

}  // namespace
