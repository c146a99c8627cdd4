/*
 * Checks what registering and unregistering the add-in leave in two QSettings stores: Logger,
 * which holds the add-in's display name and ports, and Classes, which holds the class, program
 * identifier and type library keys. The tests prepare values in these stores, call the
 * registration functions and read the keys back. What matters is which existing values survive a
 * registration and that other add-ins are left alone.
 */
#include "traceaddin/Registration.h"
#include "tests/traceaddin/ZeltoStoreFixture.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

constexpr const char* Module = "/opt/talvix/lib/libzeltotrace.so";
const QString AddInKey = "AddIns/ZeltoTrace.LoggerControl.1/";

// A missing key gives an invalid QVariant, here and in Classes, which tells it apart from a stored
// empty value.
QVariant Logger(const QString& name) {
    return QSettings("Talvix", "Logger").value(AddInKey + name);
}

QVariant Classes(const std::string& name) {
    return QSettings("Talvix", "Classes").value(QString::fromStdString(name));
}

class RegistrationTest : public ZeltoStoreFixture {};

TEST_F(RegistrationTest, AFirstRegistrationWritesTheClassAndOnePortForTheAddIn) {
    ASSERT_EQ(RegisterLoggerControl(Module), S_OK);
    EXPECT_EQ(Logger("DisplayName").toString(), "ZeltoTrace");
    EXPECT_EQ(Logger("NumOfPorts").toInt(), 1);
    // PortsActive holds one byte per port, so a single port gives a single 1.
    EXPECT_EQ(Logger("PortsActive").toByteArray(), QByteArray(1, '\x01'));

    const std::string clsid = "CLSID/" + GuidText(CLSID_LoggerControl);
    // Pins the identifier to its literal text, because the keys below are built from the same
    // constant and would follow a change unnoticed.
    EXPECT_EQ(clsid, "CLSID/{B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7002}");
    struct Value {
        std::string key;
        std::string value;
    };
    for (const Value& v :
         {Value{"ZeltoTrace.LoggerControl.1/Default", "LoggerControl Class"},
          Value{"ZeltoTrace.LoggerControl.1/CLSID/Default", GuidText(CLSID_LoggerControl)},
          Value{"ZeltoTrace.LoggerControl/Default", "LoggerControl Class"},
          Value{"ZeltoTrace.LoggerControl/CurVer/Default", "ZeltoTrace.LoggerControl.1"},
          Value{clsid + "/Default", "LoggerControl Class"},
          Value{clsid + "/ProgID/Default", "ZeltoTrace.LoggerControl.1"},
          Value{clsid + "/VersionIndependentProgID/Default", "ZeltoTrace.LoggerControl"},
          Value{clsid + "/InprocServer32/Default", Module},
          Value{clsid + "/InprocServer32/ThreadingModel", "Apartment"},
          Value{clsid + "/TypeLib/Default", GuidText(LIBID_ZeltoTraceLib)},
          Value{"TypeLib/" + GuidText(LIBID_ZeltoTraceLib) + "/1.0/Default",
                "ZeltoTrace 1.0 Type Library"}})
        EXPECT_EQ(Classes(v.key).toString().toStdString(), v.value) << v.key;
}

TEST_F(RegistrationTest, RegisteringAgainKeepsAPositivePortCountButRewritesTheName) {
    QSettings logger("Talvix", "Logger");
    logger.setValue(AddInKey + "NumOfPorts", 3);
    // The explicit length is needed because the zero byte would otherwise end the string after the
    // first port.
    logger.setValue(AddInKey + "PortsActive", QByteArray("\x01\x00\x01", 3));
    logger.setValue(AddInKey + "DisplayName", "old name");
    logger.sync();
    // Plants a subkey that registration does not write, so its absence later proves that the whole
    // class key was removed first.
    QSettings("Talvix", "Classes")
        .setValue("CLSID/" + QString::fromStdString(GuidText(CLSID_LoggerControl)) +
                      "/Stale/Default",
                  "x");

    ASSERT_EQ(RegisterLoggerControl(Module), S_OK);
    // The second call runs on the first one's output, so the port values must survive that as
    // well.
    ASSERT_EQ(RegisterLoggerControl(Module), S_OK);
    EXPECT_EQ(Logger("NumOfPorts").toInt(), 3);
    EXPECT_EQ(Logger("PortsActive").toByteArray(), QByteArray("\x01\x00\x01", 3));
    EXPECT_EQ(Logger("DisplayName").toString(), "ZeltoTrace");
    // The class key is removed and rewritten.
    EXPECT_FALSE(Classes("CLSID/" + GuidText(CLSID_LoggerControl) + "/Stale/Default").isValid());
}

TEST_F(RegistrationTest, ANonPositivePortCountIsReplacedByOne) {
    // Text that is no number converts to 0, so all three values count as not positive.
    for (QVariant stored : {QVariant(0), QVariant(-2), QVariant("not a number")}) {
        QSettings("Talvix", "Logger").setValue(AddInKey + "NumOfPorts", stored);
        ASSERT_EQ(RegisterLoggerControl(Module), S_OK);
        EXPECT_EQ(Logger("NumOfPorts").toInt(), 1) << stored.toString().toStdString();
        EXPECT_EQ(Logger("PortsActive").toByteArray(), QByteArray(1, '\x01'));
    }
}

TEST_F(RegistrationTest, UnregisteringRemovesOnlyThisAddInAndItsClass) {
    // Puts a neighbour in each store, so that removing a whole parent group would be noticed.
    QSettings("Talvix", "Logger").setValue("AddIns/Other.AddIn.1/DisplayName", "Other");
    QSettings("Talvix", "Classes").setValue("CLSID/{OTHER}/Default", "Other Class");
    ASSERT_EQ(RegisterLoggerControl(Module), S_OK);
    ASSERT_EQ(UnregisterLoggerControl(), S_OK);

    QSettings logger("Talvix", "Logger");
    logger.beginGroup("AddIns");
    EXPECT_EQ(logger.childGroups(), QStringList{"Other.AddIn.1"});
    QSettings classes("Talvix", "Classes");
    // Only CLSID may remain at the top, which means that the program identifier and TypeLib groups
    // are gone; the check below does the same within CLSID.
    EXPECT_EQ(classes.childGroups(), QStringList{"CLSID"});
    classes.beginGroup("CLSID");
    EXPECT_EQ(classes.childGroups(), QStringList{"{OTHER}"});
}

TEST_F(RegistrationTest, AClassRootThatCannotBeWrittenFailsTheRegistration) {
    // The file takes the name of the settings folder, so the folder cannot be created and the
    // class keys cannot be stored.
    WriteWholeFile(dir_.File("Talvix"), "a file where the folder should be");
    EXPECT_EQ(RegisterLoggerControl(Module), SELFREG_E_CLASS);
}

} // namespace
