// libzeltotrace.so as a host sees it: loaded with dlopen, reached through its four exports and
// the installed header alone.
#include "tests/common/TempDir.h"
#include "tests/traceaddin/RecordingEventSink.h"

#include <zeltotrace/LoggerControl.h>

#include <QSettings>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace {

// Loads the library afresh for each test and looks up its entry points by name, so nothing is
// linked against its classes.
class AddInLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString folder = QString::fromStdString(dir_.Path().string());
        // Sends user settings to the temporary folder, so registering leaves the real ones alone.
        // It must come first, as QSettings objects that already exist keep their old path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and
        // RTLD_LOCAL keeps the library's symbols out of global lookup.
        handle_ = dlopen(ZELTOTRACE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        getClassObject_ = Export<DllGetClassObjectFunction>("DllGetClassObject");
        canUnloadNow_ = Export<DllCanUnloadNowFunction>("DllCanUnloadNow");
        register_ = Export<DllRegisterServerFunction>("DllRegisterServer");
        unregister_ = Export<DllUnregisterServerFunction>("DllUnregisterServer");
    }

    template <typename Function> Function Export(const char* name) {
        auto function = reinterpret_cast<Function>(dlsym(handle_, name));
        // An ASSERT would not compile in a function that returns a value, so a missing export is
        // recorded and null is returned.
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    IClassFactory* Factory() {
        void* factory = nullptr;
        EXPECT_EQ(getClassObject_(CLSID_LoggerControl, IID_IClassFactory, &factory), S_OK);
        return static_cast<IClassFactory*>(factory);
    }

    TempDir dir_;
    void* handle_ = nullptr;
    DllGetClassObjectFunction getClassObject_ = nullptr;
    DllCanUnloadNowFunction canUnloadNow_ = nullptr;
    DllRegisterServerFunction register_ = nullptr;
    DllUnregisterServerFunction unregister_ = nullptr;
};

TEST_F(AddInLibraryTest, OnlyTheFourEntryPointsAreExported) {
    // The mangled name of LoggerControl::Connect(short) stands in for the internal symbols that
    // must stay hidden.
    EXPECT_EQ(dlsym(handle_, "_ZN13LoggerControl7ConnectEs"), nullptr);
    // Starts as a non-null value, so the null check below proves that the failed call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(IID_ILoggerControl, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(AddInLibraryTest, AnObjectMadeByTheFactoryFiresHelloAndKeepsTheLibraryLoaded) {
    IClassFactory* factory = Factory();
    void* object = nullptr;
    // A non-null outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(factory, IID_ILoggerControl, &object), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILoggerControl, &object), S_OK);
    auto* control = static_cast<ILoggerControl*>(object);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);

    void* container = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, &container), S_OK);
    IConnectionPoint* point = nullptr;
    static_cast<IConnectionPointContainer*>(container)->FindConnectionPoint(
        DIID__ILoggerControlEvents, &point);
    static_cast<IUnknown*>(container)->Release();
    RecordingEventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    EXPECT_EQ(control->Connect(700), S_OK);
    // The event is delivered before Connect returns, so no waiting is needed.
    EXPECT_EQ(sink.Lines(), (std::vector<LoggedLine>{{10, "", "Hello"}}));
    BSTR text = nullptr;
    EXPECT_EQ(control->GetConnectionText(&text), S_OK);
    EXPECT_STREQ(text, "Zelto Tracer");
    // The caller owns the returned BSTR and has to free it.
    SysFreeString(text);
    // The sink lives on the stack, so it is disconnected before it goes out of scope.
    point->Unadvise(cookie);
    point->Release();
    control->Release();
    // The factory is still held here, so only objects it made and server locks keep the library
    // loaded, not the factory itself.
    EXPECT_EQ(canUnloadNow_(), S_OK);

    factory->LockServer(1);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    factory->Release();
}

TEST_F(AddInLibraryTest, RegistrationNamesTheLibraryItselfAndUnregistrationRemovesIt) {
    ASSERT_EQ(register_(), S_OK);
    QString clsid = "CLSID/{B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7002}/InprocServer32/Default";
    // The registered path must be absolute with symbolic links resolved, whatever form
    // ZELTOTRACE_LIBRARY has.
    EXPECT_EQ(QSettings("Talvix", "Classes").value(clsid).toString().toStdString(),
              std::filesystem::canonical(ZELTOTRACE_LIBRARY).string());
    EXPECT_EQ(QSettings("Talvix", "Logger")
                  .value("AddIns/ZeltoTrace.LoggerControl.1/DisplayName")
                  .toString(),
              "ZeltoTrace");
    ASSERT_EQ(unregister_(), S_OK);
    // isValid tells a removed key from one left behind with an empty value.
    EXPECT_FALSE(QSettings("Talvix", "Classes").value(clsid).isValid());
    EXPECT_FALSE(QSettings("Talvix", "Logger")
                     .value("AddIns/ZeltoTrace.LoggerControl.1/DisplayName")
                     .isValid());
}

} // namespace
