/*
 * Tests the late-binding layer of the CSV-to-XML conversion service. They cover name-to-DISPID
 * mapping, binding and coercing arguments, refusing calls that cannot be bound, handing back out
 * texts, results and failures, and a full conversion driven only through IDispatch. FakeService
 * sends GetIDsOfNames and Invoke to CAICsvConvXMLDispatch and records in `last` what each
 * interface method received, so binding can be checked without converting anything. Arguments
 * builds the reversed DISPPARAMS that Invoke expects and frees only the values it made. Callback
 * counts references and lets the end-to-end test wait for OnStopBinding and the worker before it
 * reads results through GetError, GetFirst and GetNext.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/CLCValidResult.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"
#include "service/CAICsvConvXMLDispatch.h"
#include "service/CCACCsvConvXML.h"
#include "service/ServerUsage.h"
#include "support/Callbacks.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses the BSTR's recorded length rather than a terminator. A null BSTR becomes an empty string,
// so Text alone cannot tell null from empty; Record keeps that difference with std::optional.
std::u16string Text(BSTR text) {
    return text == nullptr ? std::u16string() : std::u16string(AsU16(text), SysStringLen(text));
}

// A host's callback that answers for IBindStatusCallback, counts its references and lets the
// test wait for OnStopBinding and the end of the worker.
class Callback final : public support::StopWaitingCallback {
public:
    // Answers only IUnknown and IBindStatusCallback and adds a reference on success, as COM
    // requires. Every other interface gets a null pointer and E_NOINTERFACE, which is what the
    // dispatch layer would see for a non-callback.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
            AddRef();
            *object = static_cast<IBindStatusCallback*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // AddRef and Release only count and never delete, because each Callback lives on the test's
    // stack.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    // The outcome, once OnStopBinding has run and the worker has finished; the callback is then
    // ready for the next operation.
    std::optional<HRESULT> WaitForOutcome() {
        // If OnStopBinding was never reported there is no outcome, and the callback is not
        // rearmed.
        if (!WaitForStopBinding()) return std::nullopt;
        // Polls up to 5000 times at 1 ms, about five seconds, until ServerUsage reports no running
        // worker. Without this, GetFirst, GetNext or GetError could run while the worker is still
        // busy. If workers remain after the last poll, the outcome is read anyway.
        for (int i = 0; i < 5000 && ServerUsage::RunningWorkerCount() != 0; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        const HRESULT outcome = Outcome();
        // Rearming before returning lets the same callback serve the file conversion and then the
        // in-memory one.
        Rearm();
        return outcome;
    }

    // Starts at 1 for the test's own reference. The tests compare against 1 to prove the dispatch
    // layer released every reference it took.
    std::atomic<ULONG> references{1};
};

// An object that is no callback.
class Stranger final : public IUnknown {
public:
    // Only IUnknown is answered, so the dispatch layer cannot obtain an IBindStatusCallback from
    // this object and must refuse it as a callback.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        *object = riid == IID_IUnknown ? this : nullptr;
        return *object != nullptr ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

// Records what the dispatch layer passes to the interface's methods.
class FakeService final : public CAICsvConvXML {
public:
    // An id of 0 means no method ran, because the recorded methods use 1 to 10. The refusal test
    // relies on this. `texts` holds nullopt for a null BSTR. `data` keeps the VARIANT's bits,
    // including its array pointer, without owning them.
    struct Call {
        DISPID id = 0;
        std::vector<std::optional<std::u16string>> texts;
        IBindStatusCallback* callback = nullptr;
        VARIANT data{};
    };
    Call last;
    // Every recorded method returns this value. Out texts are allocated only when it is S_OK,
    // otherwise they are set to null.
    HRESULT answer = S_OK;

    // Refuses every interface, because the tests call Invoke on the object directly and never
    // query it.
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Drops the LCID and forwards to the shared dispatch helper, so this fake maps names exactly
    // as the real object is tested to.
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return CAICsvConvXMLDispatch::GetIDsOfNames(riid, names, count, ids);
    }
    // Passing *this makes the helper call this fake's overrides, so each bound call ends in
    // Record, Pair or GetError.
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argError) override {
        return CAICsvConvXMLDispatch::Invoke(*this, id, riid, flags, params, result, exception,
                                             argError);
    }

    // The ids given to Record match the DISPIDs the first test maps. The tests compare `last.id`
    // with the dispid constants.
    HRESULT CsvCheckToSpecificAccount(BSTR a, BSTR b, BSTR c, BSTR d,
                                      IBindStatusCallback* callback) override {
        return Record(1, {a, b, c, d}, callback);
    }
    HRESULT CsvConvToSpecificAccount(BSTR a, BSTR b, BSTR c, BSTR d, BSTR e, BSTR f, BSTR g,
                                     IBindStatusCallback* callback) override {
        return Record(2, {a, b, c, d, e, f, g}, callback);
    }
    HRESULT GetFirst(BSTR* csv, BSTR* xml) override { return Pair(3, csv, xml); }
    HRESULT GetNext(BSTR* csv, BSTR* xml) override { return Pair(4, csv, xml); }
    HRESULT SetCancel() override { return Record(5, {}, nullptr); }
    // Sets the id directly, because GetError neither takes texts nor a callback. Its text is
    // allocated only on success.
    HRESULT GetError(BSTR* text) override {
        last.id = 6;
        *text = answer == S_OK ? SysAllocString(AsOle(u"00001-002-HCD6010E")) : nullptr;
        return answer;
    }
    // The VARIANT is stored before Record, and only the five texts after it are recorded.
    HRESULT CsvConvToSpecificAccountData(VARIANT data, BSTR b, BSTR c, BSTR d, BSTR e, BSTR f,
                                         IBindStatusCallback* callback) override {
        last.data = data;
        return Record(7, {b, c, d, e, f}, callback);
    }
    HRESULT CsvCheckToCertificateOfBalance(BSTR a, BSTR b, BSTR c, BSTR d,
                                           IBindStatusCallback* callback) override {
        return Record(8, {a, b, c, d}, callback);
    }
    HRESULT CsvConvToCertificateOfBalance(BSTR a, BSTR b, BSTR c, BSTR d, BSTR e, BSTR f, BSTR g,
                                          IBindStatusCallback* callback) override {
        return Record(9, {a, b, c, d, e, f, g}, callback);
    }
    HRESULT CsvConvToCertificateOfBalanceData(VARIANT data, BSTR b, BSTR c, BSTR d, BSTR e, BSTR f,
                                              IBindStatusCallback* callback) override {
        last.data = data;
        return Record(10, {b, c, d, e, f}, callback);
    }

private:
    // Overwrites the previous call. Clearing `texts` matters because `last` is reused by every
    // call on the same fake.
    HRESULT Record(DISPID id, std::initializer_list<BSTR> texts, IBindStatusCallback* callback) {
        last.id = id;
        last.texts.clear();
        for (BSTR text : texts) {
            last.texts.push_back(text ? std::optional<std::u16string>(Text(text)) : std::nullopt);
        }
        last.callback = callback;
        return answer;
    }
    // On failure both outputs are null, so a caller sees no partial pair.
    HRESULT Pair(DISPID id, BSTR* csv, BSTR* xml) {
        last.id = id;
        *csv = answer == S_OK ? SysAllocString(AsOle(u"csv line")) : nullptr;
        *xml = answer == S_OK ? SysAllocString(AsOle(u"<xml/>")) : nullptr;
        return answer;
    }
};

// Arguments of one Invoke, given in the method's order and handed over reversed, as DISPPARAMS
// holds them. Owns the values it made.
class Arguments {
public:
    Arguments() = default;
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    // Clears only the values this object made, freeing Str's BSTRs and releasing Unknown's
    // references. Borrowed indexes are skipped. `m_reversed` holds bitwise copies of the same
    // values, so clearing it too would free them twice.
    ~Arguments() {
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (std::find(m_borrowed.begin(), m_borrowed.end(), i) == m_borrowed.end()) {
                VariantClear(&m_values[i]);
            }
        }
    }
    // A null text yields VT_BSTR with a null bstrVal. The binding test expects it to reach the
    // method as nullopt, unlike VT_EMPTY, which arrives as an empty text.
    Arguments& Str(const char16_t* text) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = text ? SysAllocString(AsOle(text)) : nullptr;
        return Add(value);
    }
    Arguments& Int(LONG number) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = number;
        return Add(value);
    }
    // The AddRef here is balanced by the destructor's VariantClear. A null object still gives
    // VT_UNKNOWN, with a null pointer.
    Arguments& Unknown(IUnknown* object) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_UNKNOWN;
        value.punkVal = object;
        if (object) object->AddRef();
        return Add(value);
    }
    // A value the test keeps owning (by-reference arguments, arrays it clears itself).
    Arguments& Raw(VARIANT value) {
        // The index is recorded before Add appends, so it names this very value when the
        // destructor skips it.
        m_borrowed.push_back(m_values.size());
        return Add(value);
    }
    Arguments& Add(VARIANT value) {
        m_values.push_back(value);
        return *this;
    }
    // The DISPPARAMS; the last `named` arguments are passed by name with these DISPIDs.
    DISPPARAMS Params(std::vector<DISPID> named = {}) {
        // The names are kept in a member because the returned DISPPARAMS points into `m_named` and
        // `m_reversed`. Both must outlive the Invoke call, and calling Params again invalidates
        // the earlier DISPPARAMS.
        m_named = named;
        // The named arguments must be the last ones added, and there must be no more names than
        // values.
        const size_t positional = m_values.size() - named.size();
        m_reversed.clear();
        // Named arguments go first in `rgvarg`, in the order of their DISPIDs, so index i pairs
        // with `named[i]`.
        for (size_t i = 0; i < named.size(); ++i) m_reversed.push_back(m_values[positional + i]);
        // Positional arguments follow, last first. For example, values a, b, c, d, cb with no
        // names give cb, d, c, b, a.
        for (size_t i = positional; i-- > 0;) m_reversed.push_back(m_values[i]);
        return DISPPARAMS{m_reversed.data(), m_named.data(), static_cast<UINT>(m_values.size()),
                          static_cast<UINT>(named.size())};
    }

private:
    std::vector<VARIANT> m_values;
    std::vector<VARIANT> m_reversed;
    std::vector<DISPID> m_named;
    std::vector<size_t> m_borrowed;
};

// This is an ordinary late-bound method call: IID_NULL, the user's default locale and
// DISPATCH_METHOD.
HRESULT InvokeMethod(IDispatch& target, DISPID id, DISPPARAMS& params, VARIANT* result = nullptr,
                     EXCEPINFO* exception = nullptr, UINT* argError = nullptr) {
    return target.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                         exception, argError);
}

// Copies the name because GetIDsOfNames takes non-const strings. A failed lookup is recorded by
// EXPECT_EQ but still returns DISPID_UNKNOWN, so the test goes on.
DISPID IdOf(IDispatch& target, const char16_t* name) {
    std::u16string copy(name);
    LPOLESTR names[] = {AsOle(copy.data())};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(target.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    return id;
}

}  // namespace

TEST(CAICsvConvXMLDispatch, MapsNamesToDispIdsWithoutRegardToCase) {
    void* answer = nullptr;
    // Creates the real object with no outer object and asks straight for IDispatch.
    ASSERT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_IDispatch, &answer), S_OK);
    auto* dispatch = static_cast<IDispatch*>(answer);

    // The mixed spellings prove that matching ignores case. Method DISPIDs run from 1 to 10.
    const struct {
        const char16_t* name;
        DISPID id;
    } methods[] = {
        {u"CsvCheckToSpecificAccount", 1},
        {u"csvconvtospecificaccount", 2},
        {u"GETFIRST", 3},
        {u"GetNext", 4},
        {u"setCancel", 5},
        {u"GetError", 6},
        {u"CsvConvToSpecificAccountData", 7},
        {u"CsvCheckToCertificateOfBalance", 8},
        {u"CsvConvToCertificateOfBalance", 9},
        {u"CSVCONVTOCERTIFICATEOFBALANCEDATA", 10},
    };
    for (const auto& method : methods) {
        // Labels any failure with the method's name.
        SCOPED_TRACE(codepage::WideToUtf8(method.name));
        EXPECT_EQ(IdOf(*dispatch, method.name), method.id);
    }

    // Parameter names after the method's name give the parameters' positions.
    std::u16string names[] = {u"CsvConvToSpecificAccount", u"pCallback", u"BSTROUTPUTFOLDERPATH",
                              u"bstrCsvFilePath"};
    LPOLESTR pointers[] = {AsOle(names[0].data()), AsOle(names[1].data()), AsOle(names[2].data()), AsOle(names[3].data())};
    DISPID ids[4] = {};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, pointers, 4, 0, ids), S_OK);
    // The method maps to 2, and each parameter name maps to its zero-based position. Here
    // pCallback is 7, the output folder is 6 and the CSV path is 0, whatever the case of the name.
    EXPECT_EQ(std::vector<DISPID>(ids, ids + 4), (std::vector<DISPID>{2, 7, 6, 0}));

    // Unknown names are marked, the known ones still answered.
    std::u16string unknown[] = {u"GetFirst", u"pbstrXmlData", u"bstrVersion"};
    LPOLESTR unknownPointers[] = {AsOle(unknown[0].data()), AsOle(unknown[1].data()), AsOle(unknown[2].data())};
    // GetFirst gets 3 and pbstrXmlData gets 1, while bstrVersion is marked DISPID_UNKNOWN. The
    // call as a whole still fails with DISP_E_UNKNOWNNAME.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknownPointers, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(std::vector<DISPID>(ids, ids + 3), (std::vector<DISPID>{3, 1, DISPID_UNKNOWN}));
    // Prefixes, longer names and the empty name are all unknown, so the whole name must match.
    for (const char16_t* name : {u"Convert", u"GetFirs", u"GetFirstX", u""}) {
        std::u16string copy(name);
        LPOLESTR one[] = {AsOle(copy.data())};
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, one, 1, 0, &id), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(id, DISPID_UNKNOWN);
    }
    // Any riid other than IID_NULL is refused.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_IDispatch, pointers, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);

    // No type information on this platform.
    UINT count = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &typeInfo), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(typeInfo, nullptr);
    dispatch->Release();
}

TEST(CAICsvConvXMLDispatch, BindsArgumentsInTheirOrderAndCoercesThemToText) {
    FakeService service;
    Callback callback;

    // Positional arguments of every kind the host may send for a text.
    BSTR byReference = SysAllocString(AsOle(u"by reference"));
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BSTR | VT_BYREF;
    reference.pbstrVal = &byReference;
    VARIANT empty;
    VariantInit(&empty);
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    real.dblVal = 2.5;
    Arguments convert;
    // Seven texts and then the callback. The int 385 becomes "385", VT_EMPTY becomes "", the null
    // BSTR stays null and 2.5 becomes "2.5".
    convert.Str(u"a.csv").Raw(reference).Int(385).Add(empty).Str(nullptr).Add(real).Str(u"");
    convert.Unknown(&callback);
    DISPPARAMS params = convert.Params();
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(InvokeMethod(service, dispid::CsvConvToSpecificAccount, params, &result), S_OK);
    // The method gives back only an HRESULT, so the result stays VT_EMPTY.
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(service.last.id, dispid::CsvConvToSpecificAccount);
    const std::vector<std::optional<std::u16string>> expected = {
        u"a.csv", u"by reference", u"385", u"", std::nullopt, u"2.5", u""};
    EXPECT_EQ(service.last.texts, expected);
    EXPECT_EQ(service.last.callback, static_cast<IBindStatusCallback*>(&callback));
    // The reference taken for the call is given back; the argument's own stays.
    EXPECT_EQ(callback.references, 2u);
    // Raw borrowed the by-reference value, so the test frees the BSTR it points to.
    SysFreeString(byReference);

    // Named arguments bind by position, whatever their order.
    Arguments named;
    named.Str(u"b.csv").Str(u"001").Unknown(&callback).Str(u"folder").Str(u"1.0");
    // Values b.csv, 001, cb, folder, 1.0 with names {4, 3, 2} give rgvarg cb, folder, 1.0, 001,
    // b.csv. Position 2 is then 1.0, position 3 is folder and position 4 is the callback, which
    // yields the texts checked next.
    params = named.Params({4, 3, 2});
    ASSERT_EQ(InvokeMethod(service, dispid::CsvCheckToCertificateOfBalance, params), S_OK);
    EXPECT_EQ(service.last.texts,
              (std::vector<std::optional<std::u16string>>{u"b.csv", u"001", u"1.0", u"folder"}));
    EXPECT_EQ(service.last.callback, static_cast<IBindStatusCallback*>(&callback));

    // The CSV data reaches the method as it came.
    VARIANT lines;
    VariantInit(&lines);
    lines.vt = VT_ARRAY | VT_BSTR;
    // An array of two null BSTRs. It is borrowed through Raw and cleared by the test only after
    // the call, because `last.data` points at the same array.
    lines.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    Arguments data;
    data.Raw(lines).Str(u"001").Str(u"1.0").Str(u"folder").Str(u"soft").Str(u"me");
    data.Unknown(&callback);
    params = data.Params();
    ASSERT_EQ(InvokeMethod(service, dispid::CsvConvToCertificateOfBalanceData, params), S_OK);
    EXPECT_EQ(service.last.data.vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(service.last.data.parray, lines.parray);
    VariantClear(&lines);

    // A missing callback is the method's own finding.
    Arguments noCallback;
    noCallback.Str(u"c.csv").Str(u"385").Str(u"1.0").Str(u"folder").Unknown(nullptr);
    params = noCallback.Params();
    ASSERT_EQ(InvokeMethod(service, dispid::CsvCheckToSpecificAccount, params), S_OK);
    // The dispatch layer passes the null callback through instead of refusing the call.
    EXPECT_EQ(service.last.callback, nullptr);
}

TEST(CAICsvConvXMLDispatch, RefusesCallsItCannotBind) {
    Callback callback;
    Stranger stranger;
    VARIANT nullValue;
    VariantInit(&nullValue);
    nullValue.vt = VT_NULL;
    // A null BSTR for the by-reference out arguments to point at.
    BSTR plain = nullptr;

    // `argError` is checked only when set, and it indexes the reversed `rgvarg`. For "null for a
    // text", the values a, b, null, d, cb reverse to cb, d, null, b, a, so the null is at 2.
    const struct Case {
        const char* name;
        DISPID id;
        WORD flags;
        std::function<void(Arguments&)> build;
        std::vector<DISPID> named;
        HRESULT expected;
        std::optional<UINT> argError;
    } cases[] = {
        {"unknown member", 11, DISPATCH_METHOD, [](Arguments&) {}, {}, DISP_E_MEMBERNOTFOUND, {}},
        {"member zero", 0, DISPATCH_METHOD, [](Arguments&) {}, {}, DISP_E_MEMBERNOTFOUND, {}},
        {"property get",
         dispid::GetError,
         DISPATCH_PROPERTYGET,
         [](Arguments&) {},
         {},
         DISP_E_MEMBERNOTFOUND,
         {}},
        {"property put",
         dispid::SetCancel,
         DISPATCH_PROPERTYPUT,
         [](Arguments& a) { a.Int(1); },
         {},
         DISP_E_MEMBERNOTFOUND,
         {}},
        {"argument too many",
         dispid::SetCancel,
         DISPATCH_METHOD,
         [](Arguments& a) { a.Int(1); },
         {},
         DISP_E_BADPARAMCOUNT,
         {}},
        {"argument missing",
         dispid::CsvCheckToSpecificAccount,
         DISPATCH_METHOD,
         [&](Arguments& a) { a.Str(u"a").Str(u"b").Str(u"c").Unknown(&callback); },
         {},
         DISP_E_BADPARAMCOUNT,
         {}},
        {"null for a text",
         dispid::CsvCheckToSpecificAccount,
         DISPATCH_METHOD,
         [&](Arguments& a) { a.Str(u"a").Str(u"b").Add(nullValue).Str(u"d").Unknown(&callback); },
         {},
         DISP_E_TYPEMISMATCH,
         2u},
        {"number for the callback",
         dispid::CsvCheckToCertificateOfBalance,
         DISPATCH_METHOD,
         [](Arguments& a) { a.Str(u"a").Str(u"b").Str(u"c").Str(u"d").Int(5); },
         {},
         DISP_E_TYPEMISMATCH,
         0u},
        {"object that is no callback",
         dispid::CsvConvToSpecificAccount,
         DISPATCH_METHOD,
         [&](Arguments& a) {
             a.Str(u"a").Str(u"b").Str(u"c").Str(u"d").Str(u"e").Str(u"f").Str(u"g");
             a.Unknown(&stranger);
         },
         {},
         DISP_E_TYPEMISMATCH,
         0u},
        {"out text by value",
         dispid::GetFirst,
         DISPATCH_METHOD,
         [&](Arguments& a) {
             VARIANT out;
             VariantInit(&out);
             out.vt = VT_BSTR | VT_BYREF;
             out.pbstrVal = &plain;
             a.Str(u"by value").Raw(out);
         },
         {},
         DISP_E_TYPEMISMATCH,
         1u},
        {"named argument out of range",
         dispid::GetNext,
         DISPATCH_METHOD,
         [&](Arguments& a) {
             VARIANT out;
             VariantInit(&out);
             out.vt = VT_BSTR | VT_BYREF;
             out.pbstrVal = &plain;
             a.Raw(out).Raw(out);
         },
         {1, 2},
         DISP_E_PARAMNOTFOUND,
         1u},
        {"named argument twice",
         dispid::CsvCheckToSpecificAccount,
         DISPATCH_METHOD,
         [&](Arguments& a) { a.Str(u"a").Str(u"b").Str(u"c").Str(u"d").Unknown(&callback); },
         {4, 4},
         DISP_E_PARAMNOTFOUND,
         1u},
        {"named argument on a positional one",
         dispid::CsvCheckToSpecificAccount,
         DISPATCH_METHOD,
         [&](Arguments& a) { a.Str(u"a").Str(u"b").Str(u"c").Str(u"d").Unknown(&callback); },
         {0},
         DISP_E_PARAMNOTFOUND,
         0u},
    };
    // The inner scope destroys Arguments, and with it any callback reference it holds, before the
    // count is checked at the end of each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            FakeService service;
            Arguments arguments;
            c.build(arguments);
            DISPPARAMS params = arguments.Params(c.named);
            // Preset to 99 so a case that must report an index shows that it wrote one.
            UINT argError = 99;
            EXPECT_EQ(
                service.Invoke(c.id, IID_NULL, 0, c.flags, &params, nullptr, nullptr, &argError),
                c.expected);
            // An id of 0 proves the fake's method never ran for a refused call.
            EXPECT_EQ(service.last.id, 0) << "the method was called";
            if (c.argError) {
                EXPECT_EQ(argError, *c.argError);
            }
        }
        EXPECT_EQ(callback.references, 1u) << "a callback reference was kept";
    }

    FakeService service;
    // Empty DISPPARAMS for the methods that take no arguments.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(service.Invoke(dispid::SetCancel, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr,
                             nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // Null DISPPARAMS is refused before any method runs.
    EXPECT_EQ(service.Invoke(dispid::SetCancel, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                             nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(service.last.id, 0);
    // Method and property get together, as a script host sends them, call the method.
    EXPECT_EQ(service.Invoke(dispid::SetCancel, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                             &none, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(service.last.id, dispid::SetCancel);
}

TEST(CAICsvConvXMLDispatch, HandsBackOutTextsResultsAndFailures) {
    FakeService service;

    // [out] texts replace what the by-reference arguments held (a BSTR, or a VARIANT).
    BSTR csv = SysAllocString(AsOle(u"old text"));
    VARIANT xml;
    VariantInit(&xml);
    xml.vt = VT_BSTR;
    xml.bstrVal = SysAllocString(AsOle(u"old variant"));
    VARIANT csvOut, xmlOut;
    VariantInit(&csvOut);
    csvOut.vt = VT_BSTR | VT_BYREF;
    csvOut.pbstrVal = &csv;
    VariantInit(&xmlOut);
    // Through VT_VARIANT | VT_BYREF the dispatch layer stores a BSTR variant into `xml`.
    xmlOut.vt = VT_VARIANT | VT_BYREF;
    xmlOut.pvarVal = &xml;
    Arguments pair;
    pair.Raw(csvOut).Raw(xmlOut);
    DISPPARAMS params = pair.Params();
    ASSERT_EQ(InvokeMethod(service, dispid::GetFirst, params), S_OK);
    EXPECT_EQ(Text(csv), u"csv line");
    ASSERT_EQ(xml.vt, VT_BSTR);
    EXPECT_EQ(Text(xml.bstrVal), u"<xml/>");

    // GetError's text is the result.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(InvokeMethod(service, dispid::GetError, none, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Text(result.bstrVal), u"00001-002-HCD6010E");
    VariantClear(&result);
    // Passing no result VARIANT is accepted too.
    ASSERT_EQ(InvokeMethod(service, dispid::GetError, none), S_OK);  // result not wanted

    // A failing method is an exception of the call, with its HRESULT.
    service.answer = E_POINTER;
    EXCEPINFO exception{};
    // The scode is preset so the test proves it is overwritten with the method's HRESULT.
    exception.scode = 12;
    EXPECT_EQ(InvokeMethod(service, dispid::GetNext, params, &result, &exception),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_POINTER);
    EXPECT_EQ(exception.bstrDescription, nullptr);
    EXPECT_EQ(Text(csv), u"csv line") << "a failed call leaves the arguments";
    // The result was cleared above, and a failed call leaves it empty.
    EXPECT_EQ(result.vt, VT_EMPTY);
    service.answer = E_FAIL;
    EXPECT_EQ(InvokeMethod(service, dispid::GetError, none, &result, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_FAIL);
    EXPECT_EQ(result.vt, VT_EMPTY);
    // With no EXCEPINFO to fill, a failing method is still reported as DISP_E_EXCEPTION.
    EXPECT_EQ(InvokeMethod(service, dispid::SetCancel, none), DISP_E_EXCEPTION);

    // The test owns both outputs, which still hold the texts from the successful GetFirst.
    SysFreeString(csv);
    VariantClear(&xml);
}

TEST(CAICsvConvXMLDispatch, ConvertsTheSampleThroughLateBindingAlone) {
    void* answer = nullptr;
    ASSERT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_IDispatch, &answer), S_OK);
    auto* dispatch = static_cast<IDispatch*>(answer);
    Callback callback;

    // VS_SOURCE_DIR comes from the build and locates the definitions and the sample CSV.
    const fs::path source = VS_SOURCE_DIR;
    const std::u16string definitions = codepage::Utf8ToWide((source / "definitions").string());
    const fs::path sample = source / "samples" / "TEG900_valid.csv";
    const support::TempDir temp("vs_dispatch");
    const fs::path& output = temp.path();

    // Calls GetError through IdOf each time, so the name lookup is exercised as well. An empty
    // text means no error was recorded.
    auto errorText = [&] {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(InvokeMethod(*dispatch, IdOf(*dispatch, u"GetError"), none, &result), S_OK);
        EXPECT_EQ(result.vt, VT_BSTR);
        std::u16string text = Text(result.bstrVal);
        VariantClear(&result);
        return text;
    };
    // Calls GetFirst and then GetNext until both texts are empty. Text turns null outputs into
    // empty strings, so a null pair also ends the loop.
    auto documents = [&] {
        std::vector<std::pair<std::u16string, std::u16string>> all;
        for (const char16_t* name = u"GetFirst";; name = u"GetNext") {
            BSTR csv = nullptr;
            BSTR xml = nullptr;
            VARIANT csvOut, xmlOut;
            VariantInit(&csvOut);
            csvOut.vt = VT_BSTR | VT_BYREF;
            csvOut.pbstrVal = &csv;
            VariantInit(&xmlOut);
            xmlOut.vt = VT_BSTR | VT_BYREF;
            xmlOut.pbstrVal = &xml;
            Arguments out;
            out.Raw(csvOut).Raw(xmlOut);
            DISPPARAMS params = out.Params();
            EXPECT_EQ(InvokeMethod(*dispatch, IdOf(*dispatch, name), params), S_OK);
            std::pair<std::u16string, std::u16string> document{Text(csv), Text(xml)};
            SysFreeString(csv);
            SysFreeString(xml);
            if (document.first.empty() && document.second.empty()) break;
            all.push_back(document);
        }
        return all;
    };

    // A file conversion.
    Arguments convert;
    // Seven texts and then the callback, the order CsvConvToCertificateOfBalance binds. The last
    // text is the temporary output folder.
    convert.Str(codepage::Utf8ToWide(sample.string()).c_str()).Str(u"001").Str(u"1.0");
    convert.Str(definitions.c_str())
        .Str(u"soft")
        .Str(u"")
        .Str(codepage::Utf8ToWide(output.string()).c_str());
    convert.Unknown(&callback);
    DISPPARAMS params = convert.Params();
    ASSERT_EQ(InvokeMethod(*dispatch, IdOf(*dispatch, u"CsvConvToCertificateOfBalance"), params),
              S_OK);
    // Invoke returns once the call is bound, so the test waits for the worker's outcome before
    // reading any results.
    ASSERT_EQ(callback.WaitForOutcome(), S_OK);
    EXPECT_EQ(errorText(), u"");
    const auto fromFile = documents();
    ASSERT_FALSE(fromFile.empty());
    size_t xmlFiles = 0;
    for (const auto& entry : fs::directory_iterator(output)) {
        // Counts the .xml files written, which must equal the number of pairs from GetFirst and
        // GetNext.
        xmlFiles += entry.path().extension() == ".xml";
    }
    EXPECT_EQ(xmlFiles, fromFile.size());
    for (const auto& [csv, xml] : fromFile) {
        EXPECT_FALSE(csv.empty());
        // rfind with position 0 checks a prefix: each XML text starts with the stylesheet
        // instruction, not with an XML declaration.
        EXPECT_EQ(xml.rfind(u"<?xml-stylesheet", 0), 0u) << "no XML declaration";
    }

    // The same records handed over in memory, the callback passed by name.
    std::vector<std::u16string> lines;
    std::istringstream bytes(support::ReadBytes(sample));
    // Splits the sample into lines, strips a trailing CR, skips empty lines and converts each from
    // the ANSI code page.
    for (std::string line; std::getline(bytes, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(codepage::AnsiToWide(line));
    }
    VARIANT data;
    VariantInit(&data);
    data.vt = VT_ARRAY | VT_BSTR;
    data.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lines.size()));
    for (LONG i = 0; i < static_cast<LONG>(lines.size()); ++i) {
        BSTR line = SysAllocString(AsOle(lines[i].c_str()));
        // SafeArrayPutElement stores its own copy of the BSTR, so the local one is freed straight
        // after.
        ASSERT_EQ(SafeArrayPutElement(data.parray, &i, line), S_OK);
        SysFreeString(line);
    }
    std::u16string names[] = {u"CsvConvToCertificateOfBalanceData", u"pCallback"};
    LPOLESTR namePointers[] = {AsOle(names[0].data()), AsOle(names[1].data())};
    DISPID ids[2] = {};
    // Resolving the method and pCallback together gives the callback's position, used below as the
    // named DISPID.
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, namePointers, 2, 0, ids), S_OK);
    Arguments inMemory;
    inMemory.Raw(data).Str(u"001").Str(u"1.0").Str(definitions.c_str()).Str(u"soft").Str(u"");
    inMemory.Unknown(&callback);
    // With the callback named, Params puts it first in `rgvarg`, ahead of the reversed positional
    // arguments.
    params = inMemory.Params({ids[1]});
    ASSERT_EQ(InvokeMethod(*dispatch, ids[0], params), S_OK);
    VariantClear(&data);
    ASSERT_EQ(callback.WaitForOutcome(), S_OK);
    EXPECT_EQ(errorText(), u"");
    const auto fromMemory = documents();
    ASSERT_EQ(fromMemory.size(), fromFile.size());
    // Only the CSV halves are compared between the file run and the in-memory run.
    for (size_t i = 0; i < fromFile.size(); ++i) EXPECT_EQ(fromMemory[i].first, fromFile[i].first);

    // A call without a callback fails as the method does, and its detail text says so.
    Arguments noCallback;
    // Four texts and a null callback. The dispatch layer passes the null through, so the method
    // itself fails.
    noCallback.Str(u"x.csv").Str(u"001").Str(u"1.0").Str(definitions.c_str()).Unknown(nullptr);
    params = noCallback.Params();
    EXCEPINFO exception{};
    EXPECT_EQ(InvokeMethod(*dispatch, IdOf(*dispatch, u"CsvCheckToCertificateOfBalance"), params,
                           nullptr, &exception),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_FAIL);
    // GetError then reports the code text for the failed call.
    EXPECT_EQ(errorText(), u"00000-000-HCD6000E");

    dispatch->Release();
    // Deletes the CLCValidResult instance only after the dispatch object has been released.
    CLCValidResult::DeleteInstance();
}
