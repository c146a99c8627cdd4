// The profile buttons of the setup dialog.
#include "traceaddin/CLoggerSetupDlg.h"

#include "traceaddin/LoggerSetupDlgHost.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>

namespace {

// The order of a sorted drop-down list: letter case aside, then by case so that "a" and "A"
// keep one order.
bool ListOrder(const QString& a, const QString& b) {
    // The exact comparison decides between names equal but for case, so two different names never
    // count as equivalent in the sort.
    int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

} // namespace

// Rebuilds the list from the store. The edit text is set last, because clear() empties it and
// addItems() may put the first item there; profileName_ brings the user's name back.
void CLoggerSetupDlg::FillProfileList() {
    profileCombo_->clear();
    loadButton_->setEnabled(!store_.Names().empty());
    QStringList names;
    for (const std::string& name : store_.Names())
        names << QString::fromStdString(name);
    std::sort(names.begin(), names.end(), ListOrder);
    profileCombo_->addItems(names);
    profileCombo_->setEditText(QString::fromStdString(profileName_));
}

// Reads the controls before testing profileName_, so the three button handlers work with the name
// now in the field. They must call this before using profileName_.
bool CLoggerSetupDlg::HasProfileName() {
    ReadControls();
    if (!profileName_.empty())
        return true;
    host_.ShowError(this, "Choose a profile name first.");
    return false;
}

void CLoggerSetupDlg::OnSaveProfile() {
    if (!HasProfileName())
        return;
    // The list is rebuilt after a successful save alone; the other results leave it as it was.
    switch (store_.Save(profileName_, {SeverityFlags(flags_), ModuleFlags(flags_)})) {
    case ProfileSaveResult::Full:
        host_.ShowError(this, "You have reached the maximum number of profiles. The profile "
                              "was not saved.");
        return;
    case ProfileSaveResult::WriteFailed:
        host_.ShowError(this, "Error saving the profile. The profile was not saved.");
        return;
    case ProfileSaveResult::Saved:
        FillProfileList();
        return;
    }
}

void CLoggerSetupDlg::OnLoadProfile() {
    if (!HasProfileName())
        return;
    std::optional<ProfileFlags> profile = store_.Read(profileName_);
    if (!profile) {
        host_.ShowError(this, "Cannot find selected profile. The profile was not loaded.");
        return;
    }
    // A part the profile does not hold leaves the current flags of that part in place.
    if (!profile->severityFlag.empty())
        flags_.replace(ModuleFlagCount, SeverityFlagCount,
                       StoredFlags(profile->severityFlag, SeverityFlagCount, '0'));
    if (!profile->moduleFlag.empty())
        flags_.replace(0, ModuleFlagCount, StoredFlags(profile->moduleFlag, ModuleFlagCount, '1'));
    // flags_ was changed directly, so the boxes have to be brought into line with it.
    ShowFlags();
    SendFilters();
}

void CLoggerSetupDlg::OnDeleteProfile() {
    if (!HasProfileName())
        return;
    if (!store_.Delete(profileName_)) {
        host_.ShowError(this, "Cannot find the selected profile. The profile could not be "
                              "deleted.");
        return;
    }
    // Cleared before the refill, which would otherwise put the deleted name back in the edit
    // field.
    profileName_.clear();
    FillProfileList();
}
