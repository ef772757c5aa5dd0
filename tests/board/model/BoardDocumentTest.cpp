/*
 * Exercises the page list of a board document: adding, deleting, moving and selecting pages, and
 * the modified flag that goes with them. The fixture hooks both callbacks and turns each call into
 * a short text in m_calls, so a test can compare the exact order of notifications. MakePages sets
 * up a known board and drops the calls that made it, and Names joins the page names, so that one
 * string such as 213 shows the whole order.
 */
#include "board/model/BoardDocument.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/board/model/ModelTestSupport.h"

using namespace modeltest;

namespace {

// A document whose callbacks write into `calls`.
class BoardDocumentTest : public ::testing::Test {
protected:
    BoardDocumentTest()
    {
        // The text holds the numeric value of the change and then the index, so renumbering
        // PageListChange breaks the expected texts. The tests see 1 for an added page, 2 for a
        // move up, 3 for a move down and 0 at the end of a Clear.
        m_doc.SetPageListCallback([this](PageListChange change, int32_t index) {
            m_calls.push_back("list " + std::to_string(static_cast<int>(change)) + "," +
                              std::to_string(index));
        });
        m_doc.SetCurrentPageCallback(
            [this](int32_t index) { m_calls.push_back("current " + std::to_string(index)); });
    }

    // A board of `count` pages named 1, 2, ...; callbacks forgotten.
    void MakePages(int count)
    {
        // Clear leaves one page, which takes the name 1, so the loop starts at 2. The calls are
        // dropped last because the steps before it report changes too.
        m_doc.Clear();
        m_doc.GetPage(0)->SetName(L"1");
        for (int i = 2; i <= count; ++i)
            m_doc.NewPage(-1)->SetName(std::to_wstring(i));
        m_doc.SelectPage(0);
        m_calls.clear();
    }

    std::wstring Names() const
    {
        std::wstring names;
        for (int32_t i = 0; i < m_doc.GetPageCount(); ++i)
            names += m_doc.GetPage(i)->GetName();
        return names;
    }

    BoardDocument m_doc;
    std::vector<std::string> m_calls;
};

TEST_F(BoardDocumentTest, ClearedDocumentHasOneUnmodifiedPage)
{
    EXPECT_EQ(m_doc.GetPageCount(), 0);
    EXPECT_EQ(m_doc.GetCurrentIndex(), -1);
    EXPECT_FALSE(m_doc.GetCurrentPage());
    m_doc.Clear();
    EXPECT_EQ(m_doc.GetPageCount(), 1);
    EXPECT_EQ(m_doc.GetCurrentIndex(), 0);
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_EQ(m_calls, (std::vector<std::string>{"list 1,0", "current 0", "list 0,0"}));
    EXPECT_EQ(m_doc.GetWindowPage()->GetBackgroundColor(), 0xFFFDFEu);
    EXPECT_EQ(m_doc.GetWindowPage()->GetAlpha(), 255);
}

TEST_F(BoardDocumentTest, InsertPutsThePageBeforeTheIndexOrAtTheEnd)
{
    // Index 1 puts x before the second page; -1 and 5, which name no page, append it. The inserted
    // page becomes the current one in each case.
    const struct {
        int32_t index;
        std::wstring names;
        int32_t current;
    } cases[] = {{1, L"1x2", 1}, {0, L"x12", 0}, {2, L"12x", 2}, {5, L"12x", 2}, {-1, L"12x", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        MakePages(2);
        RefPtr<BoardPage> page = MakeRef<BoardPage>();
        page->SetName(L"x");
        m_doc.InsertPage(page, c.index);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(m_doc.GetCurrentIndex(), c.current);
        EXPECT_TRUE(m_doc.IsModified());
        const std::string at = std::to_string(c.current);
        EXPECT_EQ(m_calls, (std::vector<std::string>{"list 1," + at, "current " + at}));
    }
}

TEST_F(BoardDocumentTest, DeletingTheLastPageMakesTheNewLastCurrent)
{
    MakePages(3);
    m_doc.SelectPage(2);
    m_calls.clear();
    m_doc.DeleteCurrentPage();
    EXPECT_EQ(Names(), L"12");
    EXPECT_EQ(m_doc.GetCurrentIndex(), 1);
    // The current index drops from 2 to 1 without a call, so the callbacks alone do not tell of
    // this change.
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(BoardDocumentTest, DeletingTheOnlyPageLeavesAFreshOne)
{
    MakePages(1);
    // This reference keeps the old page alive, so the fresh page cannot be given the same address
    // and be mistaken for it.
    RefPtr<BoardPage> old = m_doc.GetPage(0);
    m_doc.DeleteCurrentPage();
    ASSERT_EQ(m_doc.GetPageCount(), 1);
    EXPECT_NE(m_doc.GetPage(0).Get(), old.Get());
    EXPECT_EQ(m_doc.GetCurrentIndex(), 0);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"list 1,0", "current 0"}));
}

TEST_F(BoardDocumentTest, MovingPagesSwapsNeighboursAndStopsAtTheEnds)
{
    MakePages(3);
    m_doc.Save((std::string(TAMO_TEST_OUTPUT) + "/moving-pages.wbx").c_str());  // clears the flag
    ASSERT_FALSE(m_doc.IsModified());
    m_doc.MovePageUp();  // current is 0: only the modified flag changes
    EXPECT_EQ(Names(), L"123");
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(m_doc.IsModified());

    m_doc.MovePageDown();
    EXPECT_EQ(Names(), L"213");
    m_doc.MovePageDown();
    EXPECT_EQ(Names(), L"231");
    m_doc.MovePageDown();
    EXPECT_EQ(Names(), L"231");
    m_doc.MovePageUp();
    EXPECT_EQ(Names(), L"213");
    EXPECT_EQ(m_doc.GetCurrentIndex(), 1);
    // Page 1 travels from index 0 to 2 and back to 1. Each report gives its new index, and the
    // third move down, made at the end of the list, adds none.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"list 3,1", "current 1", "list 3,2", "current 2", "list 2,1",
                                                 "current 1"}));
}

TEST_F(BoardDocumentTest, PageTurningStaysInsideTheList)
{
    MakePages(2);
    m_doc.PrevPage();
    m_doc.NextPage();
    m_doc.NextPage();
    m_doc.SelectPage(7);
    m_doc.SelectPage(0);
    // Five requests leave three reports, and none of them names an index outside 0 to 1.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"current 1", "current 1", "current 0"}));
    EXPECT_TRUE(m_doc.IsFirstPage());
    EXPECT_FALSE(m_doc.IsLastPage());
}

TEST_F(BoardDocumentTest, ModifiedFollowsThePagesButNotTheWindowPage)
{
    MakePages(1);
    EXPECT_FALSE(m_doc.IsModified());
    // The window page has to change first, while the flag is still clear; after the next change
    // the flag could not show the difference.
    m_doc.GetWindowPage()->AddElement(Line({0, 0, 0}, {1, 1, 0}));
    EXPECT_FALSE(m_doc.IsModified());
    m_doc.GetPage(0)->AddElement(Line({0, 0, 0}, {1, 1, 0}));
    EXPECT_TRUE(m_doc.IsModified());
}

}  // namespace
