// The two exception families: codes, texts, and the socket error table.

#include <gtest/gtest.h>

#include <memory>

#include "remote/rfb/CAvException.h"
#include "remote/net/EWSException.h"
#include "remote/net/EWSocketErrorTable.h"

namespace morvu {
namespace {

TEST(CAvException, FamilyCarriesItsCodeAndOwnText)
{
    // The original is destroyed before the copy is read, so the copy must own its text and not
    // point into the first object.
    auto original = std::make_unique<InternalErrException>("ZlibInStream: inflate failed:");
    const InternalErrException copy(*original);
    original.reset();
    EXPECT_EQ(copy.GetText(), "ZlibInStream: inflate failed:");
    EXPECT_EQ(copy.GetCode(), 11000);

    // Catching by reference to the base keeps the derived object whole, so its own code and text
    // are still there to read.
    try {
        throw ConnBrokenException("peer went away");
    } catch (const CAvException& e) {
        EXPECT_EQ(e.GetCode(), 11007);
        EXPECT_EQ(e.GetText(), "peer went away");
        EXPECT_STREQ(e.what(), "peer went away");
    }

    // Each temporary exception is gone once its code is taken; the array holds plain integers.
    const std::pair<int, int> codes[] = {
        {SystemErrException("").GetCode(), 11001},
        {FailedToConnectServerException("").GetCode(), 11002},
        {InvalidProtocolVersionException("").GetCode(), 11003},
        {FailedToAuthException("").GetCode(), 11004},
        {FailedInitSessException("").GetCode(), 11005},
        {InvalidMessageException("").GetCode(), 11006},
    };
    for (const auto& [actual, expected] : codes)
        EXPECT_EQ(actual, expected);
}

TEST(EWSException, WhatFormatsCodeMessageUnitAndLine)
{
    // The code is printed as four upper-case hex digits and the line number in decimal: 60 is 003C
    // and 1001 is 03E9, while 321 stays 321.
    const EWSException e(60, ".\\EWSocket", 321);
    EXPECT_STREQ(e.what(), "[EWSocket003C] EWSocket: Operation timed out <.\\EWSocket, 321>");
    EXPECT_STREQ(EWSException(1001, ".\\EWInetAddr", 7).what(),
                 "[EWSocket03E9] EWSocket: Authoritative Answer Host not found <.\\EWInetAddr, 7>");
}

TEST(EWSException, MessageIsTheFirstRowNotBelowTheCode)
{
    // The lookup takes the first row whose code is at least the one asked for. A code in a gap
    // therefore borrows the next row's text: 87 gets the message that 1001 has in the test above.
    // Beyond the last row, as with 40000, the text is empty.
    const std::pair<int, const char*> cases[] = {
        {14, "EWSocket: Bad address"},
        {35, "EWSocket: Operation now in progress"},  // missing: the next row
        {36, "EWSocket: Operation now in progress"},  // shared: the first row
        {61, "EWSocket: Connection refused"},
        {87, "EWSocket: Authoritative Answer Host not found"},
        {1004, "EWSocket: alid name, no data record of requested type"},
        {10093, "Winsock: WSANOTINITIALISED"},
        {11016, "EWSException: Unknown Error"},
        {32767, "EWSException: Unknown Error"},
        {40000, ""},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(EWSException(code, "", 0).GetMessage(), text) << code;

    // That lookup depends on rows in ascending order. Equal neighbours are allowed, since codes
    // may share a number and the first row wins, hence "not greater" and not "less". A row added
    // to the table changes the count here.
    ASSERT_EQ(kEWSocketErrorTableSize, 125u);
    for (std::size_t i = 1; i < kEWSocketErrorTableSize; ++i)
        EXPECT_LE(kEWSocketErrorTable[i - 1].code, kEWSocketErrorTable[i].code) << "row " << i;
}

TEST(EWSException, BrokenConnectionCodes)
{
    // Codes 60 and 61 do not count as broken, although 61 reads "Connection refused", and neither
    // does 10054.
    for (int code : {9, 32, 38, 53, 54, 57})
        EXPECT_TRUE(IsConnectionBroken(code)) << code;
    for (int code : {0, 14, 60, 61, 10054})
        EXPECT_FALSE(IsConnectionBroken(code)) << code;
}

}  // namespace
}  // namespace morvu
