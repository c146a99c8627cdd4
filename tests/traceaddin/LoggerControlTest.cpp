#include "traceaddin/LoggerControl.h"
#include "tests/traceaddin/RecordingEventSink.h"
#include "tests/traceaddin/ZeltoStoreFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* Store = "libzeltotrace";

class LoggerControlTest : public ZeltoStoreFixture {
  protected:
    // Gives up the reference the control was created with. References from QueryInterface are
    // extra and must be released by the test that asked for them.
    void TearDown() override { control_->Release(); }

    // Connects the sink and returns the cookie that Unadvise needs. The connection point is
    // released at once, because the connection must last without the caller holding the point.
    // Sinks are locals of the tests, so a test disconnects them before they go out of scope.
    DWORD Advise(IUnknown& sink) {
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(control_->FindConnectionPoint(DIID__ILoggerControlEvents, &point), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
        point->Release();
        return cookie;
    }
    // Returns the result of the disconnect instead of checking it, so that tests can also expect
    // failures for bad cookies.
    HRESULT Unadvise(DWORD cookie) {
        IConnectionPoint* point = nullptr;
        control_->FindConnectionPoint(DIID__ILoggerControlEvents, &point);
        HRESULT result = point->Unadvise(cookie);
        point->Release();
        return result;
    }

    LoggerControl* control_ = new LoggerControl(Store);
};

TEST_F(LoggerControlTest, ConnectFiresOneHelloAtLevelTenWhateverThePortAndOpensNothing) {
    // Each pass uses a new sink, so a line left from the previous port cannot satisfy the
    // comparison.
    for (std::int16_t port : {std::int16_t(0), std::int16_t(700), std::int16_t(-1)}) {
        RecordingEventSink sink;
        DWORD cookie = Advise(sink);
        EXPECT_EQ(control_->Connect(port), S_OK);
        EXPECT_EQ(sink.Lines(), (std::vector<LoggedLine>{{10, "", "Hello"}})) << port;
        EXPECT_TRUE(sink.AllNumbersZero());
        EXPECT_FALSE(control_->IsConnected());
        EXPECT_EQ(Unadvise(cookie), S_OK);
        // The sink starts with a count of 1, so being back at 1 means every AddRef made while it
        // was advised was matched by a Release.
        EXPECT_EQ(sink.References(), 1u) << "the connection point keeps no reference";
    }
}

TEST_F(LoggerControlTest, SinksGetEventsInSlotOrderAndAFreedSlotIsReused) {
    auto journal = std::make_shared<RecordingEventSink::Journal>();
    // The three sinks write to one journal, because separate line lists could not show which sink
    // was called first.
    RecordingEventSink first("first", journal), second("second", journal), third("third", journal);
    DWORD firstCookie = Advise(first);
    DWORD secondCookie = Advise(second);
    first.SetFailing(true); // a failing sink does not stop the others
    control_->Connect(0);
    EXPECT_EQ(Unadvise(firstCookie), S_OK);
    control_->Connect(0);
    // Getting the first sink's cookie back shows that the freed slot was filled, and not a new one
    // behind the second sink.
    EXPECT_EQ(Advise(third), firstCookie);
    control_->Connect(0);
    // The first Connect reaches both sinks, although the first one reports failure. The second
    // reaches only "second". In the third, "third" sits in the freed earlier slot and so comes
    // before "second", despite being advised later.
    EXPECT_EQ(journal->entries,
              (std::vector<std::string>{"first: Hello", "second: Hello", "second: Hello",
                                        "third: Hello", "second: Hello"}));
    EXPECT_EQ(Unadvise(firstCookie), S_OK);
    EXPECT_EQ(Unadvise(secondCookie), S_OK);
}

TEST_F(LoggerControlTest, UnadviseOfAnUnknownCookieFails) {
    RecordingEventSink sink;
    DWORD cookie = Advise(sink);
    // With one sink advised, neither 0 nor the next number up belongs to a connection.
    for (DWORD bad : {DWORD(0), cookie + 1})
        EXPECT_EQ(Unadvise(bad), CONNECT_E_NOCONNECTION) << bad;
    EXPECT_EQ(Unadvise(cookie), S_OK);
    // A cookie is good for one disconnect; repeating it must fail like an unknown one.
    EXPECT_EQ(Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(LoggerControlTest, AdviseRefusesWhatIsNoEventSink) {
    IConnectionPoint* point = nullptr;
    control_->FindConnectionPoint(DIID__ILoggerControlEvents, &point);
    DWORD cookie = 0;
    // The control is a valid COM object but does not implement the events interface, so it must be
    // turned down with the specific connection error.
    EXPECT_EQ(point->Advise(static_cast<ILoggerControl*>(control_), &cookie),
              CONNECT_E_CANNOTCONNECT);
    point->Release();
    IConnectionPoint* other = nullptr;
    // The control does implement this interface, but it is not a source of outgoing events, so no
    // connection point exists for it.
    EXPECT_EQ(control_->FindConnectionPoint(IID_ILoggerControl, &other), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(other, nullptr);
}

TEST_F(LoggerControlTest, QueryInterfaceAnswersTheObjectsInterfacesOnly) {
    for (const GUID* iid :
         {&IID_IUnknown, &IID_IDispatch, &IID_ILoggerControl, &IID_IConnectionPointContainer,
          &IID_ILoggerLink, &IID_ILoggerLinkFilters}) {
        void* p = nullptr;
        EXPECT_EQ(control_->QueryInterface(*iid, &p), S_OK);
        ASSERT_NE(p, nullptr);
        // A successful QueryInterface adds a reference, which is dropped here in each pass.
        static_cast<IUnknown*>(p)->Release();
    }
    // Starts from a non-null value, so the null check below proves that a failed query clears the
    // output pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(control_->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // IUnknown and IDispatch are the same object as ILoggerControl.
    void* unknown = nullptr;
    control_->QueryInterface(IID_IUnknown, &unknown);
    EXPECT_EQ(unknown, static_cast<ILoggerControl*>(control_));
    // Balances the QueryInterface for IUnknown just above; TearDown drops the control's own
    // reference separately.
    control_->Release();
}

TEST_F(LoggerControlTest, GetConnectionTextAndTheOtherMethodsSucceed) {
    BSTR text = nullptr;
    EXPECT_EQ(control_->GetConnectionText(&text), S_OK);
    EXPECT_STREQ(text, "Zelto Tracer");
    // The returned string belongs to the caller, so it is freed here.
    SysFreeString(text);
    EXPECT_EQ(control_->GetConnectionText(nullptr), E_POINTER);
    EXPECT_EQ(control_->Initialize(), S_OK);
    // Without widgets (a headless host) there is no dialog to show.
    EXPECT_EQ(control_->SetupDialog(), S_OK);
}

TEST_F(LoggerControlTest, InvokeCallsTheMethodsByDispid) {
    RecordingEventSink sink;
    DWORD cookie = Advise(sink);
    VARIANT port;
    // The port travels as a 16-bit integer variant, the same width that Connect takes.
    port.vt = VT_I2;
    port.iVal = 700;
    DISPPARAMS one{&port, nullptr, 1, 0};
    EXPECT_EQ(control_->Invoke(DISPID_Connect, IID_IUnknown, 0, DISPATCH_METHOD, &one, nullptr,
                               nullptr, nullptr),
              S_OK);
    // One recorded line shows that Invoke really reached Connect and did not merely return
    // success.
    EXPECT_EQ(sink.Lines().size(), 1u);

    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(control_->Invoke(DISPID_GetConnectionText, IID_IUnknown, 0, DISPATCH_METHOD, &none,
                               &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_STREQ(result.bstrVal, "Zelto Tracer");
    VariantClear(&result);

    // One call that Invoke must reject, with the error expected for it.
    struct Case {
        DISPID dispid;
        DISPPARAMS* params;
        HRESULT expected;
    };
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    DISPPARAMS wrongType{&text, nullptr, 1, 0};
    // The rows cover a missing argument, an argument too many, an argument of the wrong type, and
    // the ids 0 and 6, which name no method.
    for (const Case& c :
         {Case{DISPID_Connect, &none, DISP_E_BADPARAMCOUNT},
          Case{DISPID_Initialize, &one, DISP_E_BADPARAMCOUNT},
          Case{DISPID_Connect, &wrongType, DISP_E_TYPEMISMATCH},
          Case{0, &none, DISP_E_MEMBERNOTFOUND}, Case{6, &none, DISP_E_MEMBERNOTFOUND}})
        EXPECT_EQ(control_->Invoke(c.dispid, IID_IUnknown, 0, DISPATCH_METHOD, c.params, nullptr,
                                   nullptr, nullptr),
                  c.expected)
            << c.dispid;
    // Still one line: the two rejected Connect calls fired no Hello.
    EXPECT_EQ(sink.Lines().size(), 1u);
    Unadvise(cookie);
}

TEST_F(LoggerControlTest, GetIDsOfNamesGivesTheDispids) {
    const char* names[] = {"SetupDialog", "connect", "GetConnectionText", "Nothing"};
    DISPID ids[4] = {};
    // One unknown name makes the whole call fail, yet the other names are still resolved and the
    // unknown one gets -1. The lower-case "connect" shows that case is ignored.
    EXPECT_EQ(control_->GetIDsOfNames(IID_IUnknown, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_SetupDialog);
    EXPECT_EQ(ids[1], DISPID_Connect);
    EXPECT_EQ(ids[2], DISPID_GetConnectionText);
    EXPECT_EQ(ids[3], -1);
}

TEST_F(LoggerControlTest, ConnectLoadsTheSavedSettingsAndDisconnectSavesThem) {
    ZeltoSettings saved;
    saved.remoteName = "target.example:7000";
    // The flags make 60 characters: 48 + 1 + 11.
    saved.filterFlags = std::string(48, '0') + "1" + "10101010101";
    saved.autoReconnect = true;
    ASSERT_TRUE(SaveZeltoSettings(Store, saved));
    control_->Connect(0);
    EXPECT_EQ(control_->Settings().remoteName, saved.remoteName);
    EXPECT_EQ(control_->Settings().filterFlags, saved.filterFlags);
    EXPECT_TRUE(control_->Settings().autoReconnect);

    // Changes the live settings only; the store gets the new name when Disconnect saves.
    control_->Settings().remoteName = "10.0.0.2";
    EXPECT_EQ(control_->Disconnect(), S_OK);
    EXPECT_EQ(LoadZeltoSettings(Store).remoteName, "10.0.0.2");
}

// A run's filters are in force (and outlast a second Connect) but the saved ones are saved.
TEST_F(LoggerControlTest, RunFiltersAreUsedButNeverSaved) {
    ZeltoSettings saved;
    saved.filterFlags = std::string(49, '1') + std::string(11, '0');
    ASSERT_TRUE(SaveZeltoSettings(Store, saved));
    control_->Connect(0);
    ILoggerLinkFilters& filters = *control_;
    // The exact opposite of the saved flags in all 60 positions, so the two sets cannot be
    // mistaken for each other.
    const std::string run = std::string(49, '0') + std::string(11, '1');
    // Refused are an empty string, one that is too short, and one with the right length of 60
    // whose last character is neither 0 nor 1.
    for (const std::string& bad : {std::string(), std::string("101"), std::string(59, '1') + "x"})
        EXPECT_EQ(filters.SetRunFilterFlags(bad.c_str()), E_INVALIDARG) << bad;
    EXPECT_EQ(filters.SetRunFilterFlags(run.c_str()), S_OK);
    // Connecting again must not replace the run's flags with the saved ones.
    control_->Connect(0);
    BSTR inForce = nullptr;
    ASSERT_EQ(filters.GetFilterFlags(&inForce), S_OK);
    EXPECT_EQ(std::string(inForce), run);
    SysFreeString(inForce);
    EXPECT_EQ(control_->Disconnect(), S_OK);
    // Disconnect saves settings, but the filter flags in the store must still be those from before
    // the run.
    EXPECT_EQ(LoadZeltoSettings(Store).filterFlags, saved.filterFlags);
}

} // namespace
