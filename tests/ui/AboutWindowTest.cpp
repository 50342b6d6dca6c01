#include "ui/AboutWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vidmira::ui {
namespace {

QString textOf(QWidget* window, const char* name)
{
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST(AboutWindow, ShowsTheTextsAndCloses)
{
    AboutWindowPresenter presenter([] { return aboutContent("2.3", "", QDate(2026, 5, 1)); }, QIcon());
    presenter.showAboutWindow();
    AboutWindow* window = presenter.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "About Vidmira");
    EXPECT_EQ(window->size(), QSize(400, 450));
    EXPECT_EQ(textOf(window, "name"), "Vidmira");
    EXPECT_EQ(textOf(window, "version"), "Version 2.3");
    EXPECT_EQ(textOf(window, "notice"), "© 2026 The Vidmira developers");
    EXPECT_TRUE(textOf(window, "description").startsWith("Vidmira is designed to seamlessly display"));
    // Without an image the stand-in symbol is drawn.
    EXPECT_FALSE(window->findChild<QLabel*>("icon")->pixmap().isNull());

    window->findChild<QPushButton*>("close")->click();
    EXPECT_FALSE(window->isVisible());
}

TEST(AboutWindow, OneWindowWhileVisibleAndAFreshOneAfterClosing)
{
    int built = 0;
    AboutWindowPresenter presenter(
        [&built] {
            ++built;
            return aboutContent("1", "", QDate(2026, 1, 1));
        },
        QIcon());
    presenter.showAboutWindow();
    AboutWindow* first = presenter.window();
    presenter.showAboutWindow();
    EXPECT_EQ(presenter.window(), first);
    EXPECT_EQ(built, 1);

    first->close();
    presenter.showAboutWindow();
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(presenter.window()->isVisible());
    int aboutWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        aboutWindows += qobject_cast<AboutWindow*>(widget) ? 1 : 0;
    EXPECT_EQ(aboutWindows, 1);
}

} // namespace
} // namespace vidmira::ui
