#include "engine/CFlashProgrammerGuiInterface.h"

#include "engine/EngineDialog.h"

#include <cstdio>

CFlashProgrammerGuiInterface& CFlashProgrammerGuiInterface::Instance() {
    // Built on the first call; the language makes this initialisation happen once even when
    // threads call together.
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
                                                           MessageKind kind,
                                                           const std::string& detail) {
    if (!dialog_)
        return MessageButton::None;
    // An empty detail selects the plain box, so callers need not choose between the two dialog
    // methods.
    return detail.empty() ? dialog_->ShowMessage(text, caption, kind)
                          : dialog_->ShowDetailedMessage(text, caption, kind, detail);
}

bool CFlashProgrammerGuiInterface::AddDetail(const std::string& detail) {
    if (dialog_)
        dialog_->AddDetail(detail);
    return dialog_;
}

bool CFlashProgrammerGuiInterface::SetProgress(int percent) {
    if (dialog_)
        dialog_->SetProgress(percent);
    return dialog_;
}

bool CFlashProgrammerGuiInterface::SetByteProgress(std::size_t done, std::size_t total) {
    if (dialog_)
        dialog_->SetByteProgress(done, total);
    return dialog_;
}

bool CFlashProgrammerGuiInterface::EndOperation() {
    if (dialog_)
        dialog_->EndOperation();
    return dialog_;
}

std::optional<std::string> CFlashProgrammerGuiInterface::ChooseScriptFile() {
    // An empty result stands both for no dialog and for a dialog that returned no file.
    return dialog_ ? dialog_->ChooseScriptFile() : std::nullopt;
}

bool CFlashProgrammerGuiInterface::StopRequested() {
    // Without a dialog this is false, so a missing front end does not look like a request to stop.
    return dialog_ && dialog_->StopRequested();
}

void CFlashProgrammerGuiInterface::ShowApplicationMessage(const std::string& text,
                                                          const std::string& detail) {
    // ShowMessageBox would drop the text without a dialog, hence the separate path to standard
    // error.
    if (dialog_)
        ShowMessageBox(text, "Corvane", MessageKind::Error, detail);
    else
        std::fprintf(stderr, "Corvane: %s\n", text.c_str());
}
