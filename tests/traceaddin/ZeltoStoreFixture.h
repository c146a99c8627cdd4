/*
 * Points the user scope of QSettings, native and INI format alike, at a temporary folder before
 * each test. A derived fixture with its own SetUp must call this one before it touches settings.
 */
#pragma once

#include "tests/common/TempDir.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <filesystem>

// Every test gets its own per-user store, never the user's ~/.config.
class ZeltoStoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        QString folder = QString::fromStdString(dir_.Path().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }

    std::string StoreFile(const std::string& name) const {
        return dir_.File("Talvix/" + name + ".conf");
    }

    TempDir dir_;
};
