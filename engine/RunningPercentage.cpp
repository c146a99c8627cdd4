#include "engine/RunningPercentage.h"

#include "engine/CFlashProgrammerGuiInterface.h"

RunningPercentage::RunningPercentage(LineFormat format) : format_(std::move(format)) {
    CFlashProgrammerGuiInterface::Instance().AddMessage(format_(0));
}

void RunningPercentage::Update(int percent) {
    auto& bridge = CFlashProgrammerGuiInterface::Instance();
    bridge.SetProgress(percent);
    if (percent == shown_)
        return;
    shown_ = percent;
    bridge.ReplaceLastMessage(format_(percent));
}

void RunningPercentage::Finish() {
    CFlashProgrammerGuiInterface::Instance().ReplaceLastMessage(format_(100));
}
