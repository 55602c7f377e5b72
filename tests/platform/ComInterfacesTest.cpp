/*
 * Checks per-thread initialisation counting and the text form of interface ids, including
 * formatting, parsing back, and rejecting malformed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/ComInterfaces.h"

// Each thread keeps its own count and mode. A first call gives S_OK, a repeat in the same mode
// gives S_FALSE, and a different mode gives RPC_E_CHANGED_MODE, which the later calls show is not
// counted.
TEST(ComInterfaces, CoInitializeExCountsPerThread) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

    HRESULT otherThread[2] = {E_FAIL, E_FAIL};
    std::thread worker([&] {
        otherThread[0] = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        otherThread[1] = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
        CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(otherThread[0], S_OK);
    EXPECT_EQ(otherThread[1], S_FALSE);

    // Two successful calls need two balancing calls; a surplus one is ignored.
    CoUninitialize();
    // The count is 1 here, so this call gives S_FALSE and raises it to 2. The next two calls bring
    // it to zero, and the third is the surplus one.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();
    // With the count at zero, the thread may take the other mode.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

TEST(ComInterfaces, InterfaceIdsHaveTheirStandardText) {
    const struct {
        const char* name;
        IID iid;
        const char16_t* text;
    } cases[] = {
        {"IUnknown", IID_IUnknown, u"{00000000-0000-0000-C000-000000000046}"},
        {"IClassFactory", IID_IClassFactory, u"{00000001-0000-0000-C000-000000000046}"},
        {"IDispatch", IID_IDispatch, u"{00020400-0000-0000-C000-000000000046}"},
        {"IBinding", IID_IBinding, u"{79EAC9C0-BAF9-11CE-8C82-00AA004BA90B}"},
        {"IBindStatusCallback", IID_IBindStatusCallback, u"{79EAC9C1-BAF9-11CE-8C82-00AA004BA90B}"},
        {"ISupportErrorInfo", IID_ISupportErrorInfo, u"{DF0B3D60-548F-101B-8E65-08002B2BD119}"},
        {"IObjectSafety", IID_IObjectSafety, u"{CB5BDC81-93C1-11CF-8F20-00805F2CD064}"},
    };
    for (const auto& c : cases) {
        OLECHAR text[39];
        // The text form has 38 characters, so 39 is returned with the terminator. A 38-unit buffer
        // gives 0, as the next test shows.
        ASSERT_EQ(StringFromGUID2(c.iid, text, 39), 39) << c.name;
        EXPECT_EQ(std::u16string(text), c.text) << c.name;
        GUID parsed;
        ASSERT_EQ(GuidFromString(c.text, &parsed), S_OK) << c.name;
        EXPECT_TRUE(parsed == c.iid) << c.name;
    }
    // These ids differ only in the last digit of their first group, so equality must compare every
    // field.
    EXPECT_FALSE(IID_IBinding == IID_IBindStatusCallback);
}

TEST(ComInterfaces, GuidTextRejectsMalformedForms) {
    OLECHAR small[38];
    EXPECT_EQ(StringFromGUID2(IID_IUnknown, small, 38), 0);

    GUID parsed;
    EXPECT_EQ(GuidFromString(u"{cb5bdc81-93c1-11cf-8f20-00805f2cd064}", &parsed), S_OK);
    EXPECT_TRUE(parsed == IID_IObjectSafety);
    int row = 0;
    // Each bad form differs from a valid one in a single way: empty, a digit short, a digit long,
    // no braces, a wrong separator, or a non-hex digit.
    for (const char16_t* bad :
         {u"", u"{CB5BDC81-93C1-11CF-8F20-00805F2CD06}", u"{CB5BDC81-93C1-11CF-8F20-00805F2CD0644}",
          u"CB5BDC81-93C1-11CF-8F20-00805F2CD064", u"{CB5BDC81-93C1-11CF-8F20+00805F2CD064}",
          u"{CB5BDC8G-93C1-11CF-8F20-00805F2CD064}"}) {
        EXPECT_EQ(GuidFromString(bad, &parsed), E_INVALIDARG) << "row " << row;
        ++row;
    }
}
