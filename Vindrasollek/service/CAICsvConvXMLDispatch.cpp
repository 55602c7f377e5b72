/*
 * Answers IDispatch calls for CAICsvConvXML from a static table that gives each method its DISPID,
 * name and the kind of each parameter. GetIDsOfNames matches method and parameter names against
 * that table. Invoke first finds the method and checks the DISPPARAMS. It then calls
 * PlaceArguments to give each parameter its VARIANT, BindArguments to coerce each one by kind, and
 * CallMethod, which reaches the typed method through Call. Last, HandOverOutTexts passes any [out]
 * texts to the caller or frees them. BoundArgument destructors free coerced values and callback
 * references on every path out of Invoke.
 */
#include "service/CAICsvConvXMLDispatch.h"

#include <array>
#include <new>
#include <string_view>

namespace {

// What a parameter takes.
enum class ParamKind {
    Text,      // [in] BSTR
    Data,      // [in] VARIANT, passed as it comes
    Callback,  // [in] IBindStatusCallback*
    OutText,   // [out] BSTR*
};

struct Param {
    const char16_t* name;
    ParamKind kind;
};

// The widest methods take eight parameters. Invoke sizes its BoundArgument array by this value, so
// a table entry with more parameters needs it raised.
constexpr size_t kMaxParams = 8;

struct Method {
    DISPID id;
    const char16_t* name;
    std::array<Param, kMaxParams> params;
    // This is the number of used entries in params. Invoke requires cArgs to equal it exactly, so
    // no parameter is optional.
    UINT paramCount;
};

constexpr Param kCsvPath{u"bstrCsvFilePath", ParamKind::Text};
constexpr Param kCsvData{u"vCSVData", ParamKind::Data};
constexpr Param kStatutoryType{u"bstrStatutoryType", ParamKind::Text};
constexpr Param kCertificateType{u"bstrCertificateType", ParamKind::Text};
constexpr Param kVersion{u"bstrVersion", ParamKind::Text};
constexpr Param kPropertyFolder{u"bstrPropertyFolderPath", ParamKind::Text};
constexpr Param kSoftName{u"bstrSoftNM", ParamKind::Text};
constexpr Param kCreatorName{u"bstrSakuseiNM", ParamKind::Text};
constexpr Param kOutputFolder{u"bstrOutputFolderPath", ParamKind::Text};
constexpr Param kCallback{u"pCallback", ParamKind::Callback};
constexpr Param kCsvOut{u"pbstrCsvData", ParamKind::OutText};
constexpr Param kXmlOut{u"pbstrXmlData", ParamKind::OutText};

// The methods as the type library declares them; GetError's [out, retval] parameter is the
// result of Invoke, not an argument.
constexpr Method kMethods[] = {
    {dispid::CsvCheckToSpecificAccount,
     u"CsvCheckToSpecificAccount",
     {kCsvPath, kStatutoryType, kVersion, kPropertyFolder, kCallback},
     5},
    {dispid::CsvConvToSpecificAccount,
     u"CsvConvToSpecificAccount",
     {kCsvPath, kStatutoryType, kVersion, kPropertyFolder, kSoftName, kCreatorName, kOutputFolder,
      kCallback},
     8},
    {dispid::GetFirst, u"GetFirst", {kCsvOut, kXmlOut}, 2},
    {dispid::GetNext, u"GetNext", {kCsvOut, kXmlOut}, 2},
    {dispid::SetCancel, u"SetCancel", {}, 0},
    {dispid::GetError, u"GetError", {}, 0},
    {dispid::CsvConvToSpecificAccountData,
     u"CsvConvToSpecificAccountData",
     {kCsvData, kStatutoryType, kVersion, kPropertyFolder, kSoftName, kCreatorName, kCallback},
     7},
    {dispid::CsvCheckToCertificateOfBalance,
     u"CsvCheckToCertificateOfBalance",
     {kCsvPath, kCertificateType, kVersion, kPropertyFolder, kCallback},
     5},
    {dispid::CsvConvToCertificateOfBalance,
     u"CsvConvToCertificateOfBalance",
     {kCsvPath, kCertificateType, kVersion, kPropertyFolder, kSoftName, kCreatorName, kOutputFolder,
      kCallback},
     8},
    {dispid::CsvConvToCertificateOfBalanceData,
     u"CsvConvToCertificateOfBalanceData",
     {kCsvData, kCertificateType, kVersion, kPropertyFolder, kSoftName, kCreatorName, kCallback},
     7},
};

// Only ASCII A–Z are folded, so any other character must match exactly. For example, "getfirst"
// matches "GetFirst", but "GetFirstX" fails at i == 8 because name has ended.
bool NamesEqual(const OLECHAR* given, std::u16string_view name) {
    auto fold = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    size_t i = 0;
    for (; given[i] != u'\0'; ++i) {
        if (i == name.size() || fold(given[i]) != fold(name[i])) return false;
    }
    return i == name.size();
}

// A linear search over the table. An unknown DISPID gives nullptr, and Invoke turns that into
// DISP_E_MEMBERNOTFOUND.
const Method* FindMethod(DISPID id) {
    for (const Method& method : kMethods) {
        if (method.id == id) return &method;
    }
    return nullptr;
}

// One argument, bound and coerced to its parameter; owns what the coercion made.
struct BoundArgument {
    // converted must start initialized so that VariantClear in the destructor is valid even when
    // BindText never coerced anything.
    BoundArgument() { VariantInit(&converted); }
    ~BoundArgument() {
        VariantClear(&converted);
        // This releases the reference that QueryInterface took in BindCallback.
        if (callback != nullptr) callback->Release();
    }
    BoundArgument(const BoundArgument&) = delete;
    BoundArgument& operator=(const BoundArgument&) = delete;

    VARIANT* source = nullptr;  // the caller's argument
    UINT sourceIndex = 0;       // its index in rgvarg, for argError
    // Not owned when it points at the caller's BSTR; when it comes from a coercion, converted owns
    // it.
    BSTR text = nullptr;        // Text: the caller's BSTR or converted.bstrVal
    VARIANT converted;
    IBindStatusCallback* callback = nullptr;  // Callback: a reference taken for the call
    // The destructor does not free this, so HandOverOutTexts must run once the method has been
    // called.
    BSTR outText = nullptr;                   // OutText: what the method returned
};

HRESULT BindText(BoundArgument& argument) {
    VARIANT* source = argument.source;
    if (source->vt == VT_BSTR) {
        argument.text = source->bstrVal;
        return S_OK;
    }
    // A by-reference BSTR is read through its pointer. A null pbstrVal falls through to the
    // coercion below.
    if (source->vt == (VT_BSTR | VT_BYREF) && source->pbstrVal != nullptr) {
        argument.text = *source->pbstrVal;
        return S_OK;
    }
    // Any other type is coerced into converted; for example, VT_I4 42 becomes the BSTR "42".
    HRESULT hr = VariantChangeType(&argument.converted, source, 0, VT_BSTR);
    if (hr == E_OUTOFMEMORY) return hr;
    // Out-of-memory passes through unchanged. Any other failure becomes DISP_E_TYPEMISMATCH so
    // that BindArguments sets argError to this argument.
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    argument.text = argument.converted.bstrVal;
    return S_OK;
}

HRESULT BindCallback(BoundArgument& argument) {
    VARIANT* source = argument.source;
    // Only one level of by-reference VARIANT is unwrapped.
    if (source->vt == (VT_VARIANT | VT_BYREF) && source->pvarVal != nullptr) {
        source = source->pvarVal;
    }
    IUnknown* unknown = nullptr;
    switch (source->vt) {
        case VT_EMPTY:
            return S_OK;  // no callback: the method reports it
        case VT_UNKNOWN:
            unknown = source->punkVal;
            break;
        case VT_DISPATCH:
            unknown = source->pdispVal;
            break;
        case VT_UNKNOWN | VT_BYREF:
            if (source->ppunkVal == nullptr) return DISP_E_TYPEMISMATCH;
            unknown = *source->ppunkVal;
            break;
        case VT_DISPATCH | VT_BYREF:
            if (source->ppdispVal == nullptr) return DISP_E_TYPEMISMATCH;
            unknown = *source->ppdispVal;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    // A null interface pointer binds the same way as VT_EMPTY: the method receives a null
    // callback.
    if (unknown == nullptr) return S_OK;
    void* callback = nullptr;
    // The reference that QueryInterface adds is owned by the BoundArgument until its destructor
    // runs.
    if (FAILED(unknown->QueryInterface(IID_IBindStatusCallback, &callback))) {
        return DISP_E_TYPEMISMATCH;
    }
    argument.callback = static_cast<IBindStatusCallback*>(callback);
    return S_OK;
}

HRESULT BindOutText(const BoundArgument& argument) {
    const VARIANT* source = argument.source;
    // Only the shape is checked here; nothing is written until StoreOutText runs after a
    // successful call.
    if (source->vt == (VT_BSTR | VT_BYREF) && source->pbstrVal != nullptr) return S_OK;
    if (source->vt == (VT_VARIANT | VT_BYREF) && source->pvarVal != nullptr) return S_OK;
    return DISP_E_TYPEMISMATCH;
}

// Hands an [out] text to the caller's by-reference argument, replacing what it held.
void StoreOutText(BoundArgument& argument) {
    VARIANT* target = argument.source;
    if (target->vt == (VT_BSTR | VT_BYREF)) {
        // The caller's previous string is freed before it is replaced. The VARIANT branch does the
        // same through VariantClear.
        SysFreeString(*target->pbstrVal);
        *target->pbstrVal = argument.outText;
    } else {
        VariantClear(target->pvarVal);
        target->pvarVal->vt = VT_BSTR;
        target->pvarVal->bstrVal = argument.outText;
    }
    // Cleared so that the caller is the text's only owner from here on.
    argument.outText = nullptr;
}

// Argument indexes follow the table's parameter order. GetError never gets here, because
// CallMethod handles it, so the default case only covers a table entry with no case.
HRESULT Call(CAICsvConvXML& target, const Method& method, BoundArgument* args) {
    auto text = [&](UINT i) { return args[i].text; };
    switch (method.id) {
        case dispid::CsvCheckToSpecificAccount:
            return target.CsvCheckToSpecificAccount(text(0), text(1), text(2), text(3),
                                                    args[4].callback);
        case dispid::CsvConvToSpecificAccount:
            return target.CsvConvToSpecificAccount(text(0), text(1), text(2), text(3), text(4),
                                                   text(5), text(6), args[7].callback);
        case dispid::GetFirst:
            return target.GetFirst(&args[0].outText, &args[1].outText);
        case dispid::GetNext:
            return target.GetNext(&args[0].outText, &args[1].outText);
        case dispid::SetCancel:
            return target.SetCancel();
        case dispid::CsvConvToSpecificAccountData:
            // The Data parameter receives the caller's VARIANT as it is, without coercion.
            return target.CsvConvToSpecificAccountData(*args[0].source, text(1), text(2), text(3),
                                                       text(4), text(5), args[6].callback);
        case dispid::CsvCheckToCertificateOfBalance:
            return target.CsvCheckToCertificateOfBalance(text(0), text(1), text(2), text(3),
                                                         args[4].callback);
        case dispid::CsvConvToCertificateOfBalance:
            return target.CsvConvToCertificateOfBalance(text(0), text(1), text(2), text(3), text(4),
                                                        text(5), text(6), args[7].callback);
        case dispid::CsvConvToCertificateOfBalanceData:
            return target.CsvConvToCertificateOfBalanceData(
                *args[0].source, text(1), text(2), text(3), text(4), text(5), args[6].callback);
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

// Gives each parameter its argument: named arguments come first in rgvarg, the positional ones
// follow in reverse order (the last positional argument first).
HRESULT PlaceArguments(const DISPPARAMS& params, const Method& method, BoundArgument* args,
                       UINT* argError) {
    // Invoke has checked that cArgs equals paramCount and that cNamedArgs is at most cArgs, so
    // every slot ends up with exactly one source. For example, with cArgs 5 and cNamedArgs 1,
    // parameters 0 to 3 take rgvarg[4] down to rgvarg[1], and the named argument in rgvarg[0] must
    // name position 4.
    const UINT positional = params.cArgs - params.cNamedArgs;
    for (UINT p = 0; p < positional; ++p) {
        args[p].sourceIndex = params.cArgs - 1 - p;
        args[p].source = &params.rgvarg[args[p].sourceIndex];
    }
    for (UINT i = 0; i < params.cNamedArgs; ++i) {
        const DISPID position = params.rgdispidNamedArgs[i];
        // Rejects a named position that a positional argument already fills, one beyond the
        // parameters, or a repeated one. argError is set to i, which is also that argument's index
        // in rgvarg.
        if (position < static_cast<DISPID>(positional) ||
            position >= static_cast<DISPID>(method.paramCount) ||
            args[position].source != nullptr) {
            if (argError != nullptr) *argError = i;
            return DISP_E_PARAMNOTFOUND;
        }
        args[position].sourceIndex = i;
        args[position].source = &params.rgvarg[i];
    }
    return S_OK;
}

// Coerces every argument to what its parameter takes; a mismatch names the argument.
HRESULT BindArguments(const Method& method, BoundArgument* args, UINT* argError) {
    // Binding stops at the first failure. Arguments already bound are freed by their destructors
    // when Invoke returns.
    for (UINT p = 0; p < method.paramCount; ++p) {
        HRESULT hr = S_OK;
        switch (method.params[p].kind) {
            case ParamKind::Text:
                hr = BindText(args[p]);
                break;
            case ParamKind::Data:
                break;
            case ParamKind::Callback:
                hr = BindCallback(args[p]);
                break;
            case ParamKind::OutText:
                hr = BindOutText(args[p]);
                break;
        }
        if (FAILED(hr)) {
            // argError is set only for a type mismatch. E_OUTOFMEMORY comes back without it.
            if (hr == DISP_E_TYPEMISMATCH && argError != nullptr) *argError = args[p].sourceIndex;
            return hr;
        }
    }
    return S_OK;
}

// Calls the method; GetError's detail text is the call's result.
HRESULT CallMethod(CAICsvConvXML& target, const Method& method, BoundArgument* args,
                   VARIANT* result) {
    // The result starts as VT_EMPTY even for methods that return nothing.
    if (result != nullptr) VariantInit(result);
    if (method.id != dispid::GetError) return Call(target, method, args);
    BSTR detail = nullptr;
    const HRESULT hr = target.GetError(&detail);
    // On success the BSTR passes to the result. If the call failed or the caller gave no result
    // VARIANT, it is freed here.
    if (SUCCEEDED(hr) && result != nullptr) {
        result->vt = VT_BSTR;
        result->bstrVal = detail;
    } else {
        SysFreeString(detail);
    }
    return hr;
}

// The [out] texts go to the caller after a successful call and are freed after a failed one.
void HandOverOutTexts(const Method& method, BoundArgument* args, bool succeeded) {
    // Runs whatever the outcome, so that every [out] text gets exactly one owner or is freed.
    for (UINT p = 0; p < method.paramCount; ++p) {
        if (method.params[p].kind != ParamKind::OutText) continue;
        if (succeeded) {
            StoreOutText(args[p]);
        } else {
            SysFreeString(args[p].outText);
        }
    }
}

}  // namespace

HRESULT CAICsvConvXMLDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount,
                                             DISPID* dispIds) {
    // Only IID_NULL is accepted as the reserved interface ID.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (names == nullptr || dispIds == nullptr) return E_POINTER;
    if (nameCount == 0) return E_INVALIDARG;
    // Every slot is preset, so a name that matches nothing reports DISPID_UNKNOWN.
    for (UINT i = 0; i < nameCount; ++i) dispIds[i] = DISPID_UNKNOWN;

    const Method* found = nullptr;
    if (names[0] != nullptr) {
        for (const Method& method : kMethods) {
            // The table's names differ even ignoring case, so at most one method matches and the
            // loop can run on without a break.
            if (NamesEqual(names[0], method.name)) found = &method;
        }
    }
    if (found == nullptr) return DISP_E_UNKNOWNNAME;
    dispIds[0] = found->id;

    HRESULT hr = S_OK;
    // A parameter's DISPID is its position in the table; for example, "bstrVersion" on
    // CsvConvToSpecificAccount gives 2. An unknown or null name makes the result
    // DISP_E_UNKNOWNNAME, but the known names are still filled in.
    for (UINT i = 1; i < nameCount; ++i) {
        for (UINT p = 0; p < found->paramCount && names[i] != nullptr; ++p) {
            if (NamesEqual(names[i], found->params[p].name)) dispIds[i] = static_cast<DISPID>(p);
        }
        if (dispIds[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CAICsvConvXMLDispatch::Invoke(CAICsvConvXML& target, DISPID dispId, REFIID riid, WORD flags,
                                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                      UINT* argError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const Method* method = FindMethod(dispId);
    // Every member is a method: a property access finds none.
    if (method == nullptr || (flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    // These checks protect the array reads in PlaceArguments from null pointers and from a named
    // count larger than the total count.
    if (params == nullptr || params->cNamedArgs > params->cArgs ||
        (params->cArgs != 0 && params->rgvarg == nullptr) ||
        (params->cNamedArgs != 0 && params->rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }
    // The count must be exact, because every parameter slot must receive a source before it is
    // bound.
    if (params->cArgs != method->paramCount) return DISP_E_BADPARAMCOUNT;

    try {
        // Declared inside the try so that the destructors run on every return, including the early
        // failures.
        BoundArgument args[kMaxParams];
        HRESULT hr = PlaceArguments(*params, *method, args, argError);
        if (FAILED(hr)) return hr;
        hr = BindArguments(*method, args, argError);
        if (FAILED(hr)) return hr;

        hr = CallMethod(target, *method, args, result);
        // Must come before the failure path, which returns at once. Otherwise the [out] strings
        // would be neither handed over nor freed.
        HandOverOutTexts(*method, args, SUCCEEDED(hr));

        // A failing method surfaces as an exception of the call, its HRESULT in scode.
        if (FAILED(hr)) {
            // The other EXCEPINFO fields stay zero. Only scode carries the method's HRESULT.
            if (exception != nullptr) {
                *exception = EXCEPINFO{};
                exception->scode = hr;
            }
            return DISP_E_EXCEPTION;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
