// The settings window, opened from the real main window.
#pragma once

#include "support/ui/WindowFixture.h"

#include <QScrollArea>
#include <QScrollBar>

namespace vellmore::test {

class SettingsFixture : public WindowFixture {
protected:
    void openSettings(const QString& tab = {})
    {
        click("Réglages (Ctrl+,)");
        ASSERT_TRUE(waitUntil([] { return isOpen(); }));
        if (!tab.isEmpty())
            click(tab);
    }

    static bool isOpen() { return isShown("Comptes et titre"); }
    static QWidget* sheet() { return find("Comptes et titre")->window(); }

    // The row of a form that holds this text.
    static QWidget* rowOf(const QString& text) { return find(text, sheet())->parentWidget(); }

    // One picture for each page of the tab.
    static void lookAt(const QString& name)
    {
        QScrollBar* bar = sheet()->findChildren<QScrollArea*>().last()->verticalScrollBar();
        for (int page = 0; page == 0 || bar->value() < bar->maximum(); ++page) {
            bar->setValue(page * bar->pageStep());
            screenshot(sheet(), QString("settings-%1-%2").arg(name).arg(page + 1));
        }
    }
};

} // namespace vellmore::test
