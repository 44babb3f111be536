// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's tests on small pattern libraries of their own, and how they leave it.
#include "tests/support/MainWindow.h"
#include "tests/support/TimeLimit.h"

#include "engine/Transport.h"
#include "ownpatterns/PreferredFile.h"
#include "ui/About.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QWheelEvent>

#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

using testsupport::ModalDriver;
using testsupport::Unsaved;

// The windows on small pattern libraries of the test's own.
class MainFormTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeSmallLibraries();
    }

    // "&Beenden", or the window's close box as the window system sends it (Alt+F4 and the
    // session's end come the same way), started in the application's own loop; whether the
    // program ended.
    bool leave(bool byCloseBox) {
        if (byCloseBox) return runLoop([this] { form->windowHandle()->close(); }, 1000) == 0;
        return runLoop([this] { form->Ende->trigger(); }, 1000) == 0;
    }
};
