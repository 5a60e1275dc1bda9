// The window starts without the browser engine's libraries; the first
// browser loads them, and once the last browser is closed the engine's page
// processes end. One process walks the whole way, so the first step sees a
// process that has never loaded the engine.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "fakesite/fake_site.h"
#include "gui/sign_in_browser.h"
#include "shell_fixture.h"

namespace plexomar::ui::test {
namespace {

bool EngineMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

int ChildProcesses() {
  int children = 0;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    entry.toInt(&number);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!number || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toInt() == getpid()) ++children;
  }
  return children;
}

TEST_F(ShellTest, EngineComesWithTheFirstBrowserAndItsProcessesGoWithTheLast) {
  window().show();
  QTest::qWait(50);
  EXPECT_FALSE(EngineMapped()) << "the idle window loaded the browser engine";

  fakesite::FakeSite site;
  site.Get("/signin", [](const fakesite::Request&, fakesite::Response& res) {
    res.set_content("<html><body>sign in</body></html>", "text/html");
  });
  ASSERT_TRUE(site.Start());
  auto* browser = new SignInBrowser(QUrl(QString::fromStdString(site.Url("/signin"))), &window());
  browser->show();
  EXPECT_TRUE(EngineMapped());
  ASSERT_TRUE(QTest::qWaitFor([] { return ChildProcesses() > 0; }, 30000))
      << "the page never started a process";
  delete browser;
  EXPECT_TRUE(QTest::qWaitFor([] { return ChildProcesses() == 0; }, 30000))
      << ChildProcesses() << " helper process(es) outlived the last browser";
}

}  // namespace
}  // namespace plexomar::ui::test
