#pragma once

#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "tests/common/TempDir.h"
#include "tests/engine/HexText.h"
#include "tests/engine/RecordingDialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

inline ActionStep Step(const std::string& keyword, std::uint32_t a = 0, std::uint32_t b = 0) {
    return {keyword, false, a, b};
}
inline ActionStep Reference(const std::string& name) {
    return {name, true, 0, 0};
}

// An engine wired to a recording dialog, with an install folder whose Data folder holds a small
// boot loader of four bytes at 0x0100.
class EngineTest : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path() / "Data");
        WriteWholeFile(dir.File("Data/Vantorel3.hex"), HexImage(0x0100, {0x12, 0x34, 0x56, 0x78}));
        CFlashProgrammerGuiInterface::Instance().SetDialog(&dialog);
        dialog.parameters.portSelection = MakePortSelection(PortType::Script, 0);
        // Only the path is set here; a test that loads an image writes the file first.
        dialog.parameters.hexFileName = dir.File("image.hex");
        dialog.scriptFile = dir.File("script.txt");
    }
    // The dialog dies with the fixture, so the global interface must not keep its address.
    void TearDown() override { CFlashProgrammerGuiInterface::Instance().SetDialog(nullptr); }

    // One sequence "S" naming the given action items, which the flash type defines.
    void Configure(std::vector<std::string> sequence, std::vector<ActionItem> items) {
        dialog.parameters.flashType = {"NOR", {{"S", std::move(sequence)}}, std::move(items)};
    }

    void Run() {
        CFlashProgrammerHciInterface engine([this] { return dir.Path().string(); });
        engine.Run();
    }

    std::string Script() { return ReadWholeFile(dir.File("script.txt")); }

    TempDir dir;
    RecordingDialog dialog;
};

// The data field shows the loader's bytes with each pair exchanged: 12 34 56 78 becomes 34127856.
inline const std::string kLoaderScript =
    "Send_HCI_VS_Write_Memory_Block 0xFF05, 0x00000100, 0x04, \"34127856\"\r\n"
    "Wait_HCI_Command_Complete_VS_Write_Memory_Block_Event 5000, any, "
    "HCI_VS_Write_Memory_Block, 0x00\r\n\r\n"
    "Send_HCI_VS_Goto_Address 0xFF83, 0x00086001, 0, 0, 0, 0\r\nSleep 300\r\n\r\n";
inline const std::string kScriptEnd = "Send_HCI_VS_HW_Reset 0xFE39\r\nSleep 300\r\n\r\n";
