#include "CFlashProgrammerGuiInterface.h"

#include "EngineDialog.h"

#include <cstdio>

CFlashProgrammerGuiInterface& CFlashProgrammerGuiInterface::Instance() {
    static CFlashProgrammerGuiInterface bridge;
    return bridge;
}

bool CFlashProgrammerGuiInterface::GetParameters(OperationParameters& parameters) {
    return dialog_ && dialog_->GetParameters(parameters);
}

bool CFlashProgrammerGuiInterface::ClearMessages() {
    if (dialog_)
        dialog_->ClearMessages();
    return dialog_;
}

bool CFlashProgrammerGuiInterface::AddMessage(const std::string& text) {
    if (dialog_)
        dialog_->AddMessage(text);
    return dialog_;
}

bool CFlashProgrammerGuiInterface::ReplaceLastMessage(const std::string& text) {
    if (dialog_)
        dialog_->ReplaceLastMessage(text);
    return dialog_;
}

MessageButton CFlashProgrammerGuiInterface::ShowMessageBox(const std::string& text,
                                                           const std::string& caption,
                                                           MessageKind kind) {
    return dialog_ ? dialog_->ShowMessage(text, caption, kind) : MessageButton::None;
}

bool CFlashProgrammerGuiInterface::SetProgress(int percent) {
    if (dialog_)
        dialog_->SetProgress(percent);
    return dialog_;
}

bool CFlashProgrammerGuiInterface::EndOperation() {
    if (dialog_)
        dialog_->EndOperation();
    return dialog_;
}

std::optional<std::string> CFlashProgrammerGuiInterface::ChooseScriptFile() {
    return dialog_ ? dialog_->ChooseScriptFile() : std::nullopt;
}

void CFlashProgrammerGuiInterface::ShowApplicationMessage(const std::string& text) {
    if (dialog_)
        dialog_->ShowMessage(text, "Corvane", MessageKind::Error);
    else
        std::fprintf(stderr, "Corvane: %s\n", text.c_str());
}
