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
  BoardDocumentTest() {
    doc_.SetPageListCallback([this](PageListChange change, int32_t index) {
      calls_.push_back("list " + std::to_string(static_cast<int>(change)) + "," + std::to_string(index));
    });
    doc_.SetCurrentPageCallback([this](int32_t index) { calls_.push_back("current " + std::to_string(index)); });
  }

  // A board of `count` pages named 1, 2, ...; callbacks forgotten.
  void MakePages(int count) {
    doc_.Clear();
    doc_.GetPage(0)->SetName(L"1");
    for (int i = 2; i <= count; ++i) doc_.NewPage(-1)->SetName(std::to_wstring(i));
    doc_.SelectPage(0);
    calls_.clear();
  }

  std::wstring Names() const {
    std::wstring names;
    for (int32_t i = 0; i < doc_.GetPageCount(); ++i) names += doc_.GetPage(i)->GetName();
    return names;
  }

  BoardDocument doc_;
  std::vector<std::string> calls_;
};

TEST_F(BoardDocumentTest, ClearedDocumentHasOneUnmodifiedPage) {
  EXPECT_EQ(doc_.GetPageCount(), 0);
  EXPECT_EQ(doc_.GetCurrentIndex(), -1);
  EXPECT_FALSE(doc_.GetCurrentPage());
  doc_.Clear();
  EXPECT_EQ(doc_.GetPageCount(), 1);
  EXPECT_EQ(doc_.GetCurrentIndex(), 0);
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(calls_, (std::vector<std::string>{"list 1,0", "current 0", "list 0,0"}));
  EXPECT_EQ(doc_.GetWindowPage()->GetBackgroundColor(), 0xFFFDFEu);
  EXPECT_EQ(doc_.GetWindowPage()->GetAlpha(), 255);
}

TEST_F(BoardDocumentTest, InsertPutsThePageBeforeTheIndexOrAtTheEnd) {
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
    doc_.InsertPage(page, c.index);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(doc_.GetCurrentIndex(), c.current);
    EXPECT_TRUE(doc_.IsModified());
    const std::string at = std::to_string(c.current);
    EXPECT_EQ(calls_, (std::vector<std::string>{"list 1," + at, "current " + at}));
  }
}

TEST_F(BoardDocumentTest, DeletingTheLastPageMakesTheNewLastCurrent) {
  MakePages(3);
  doc_.SelectPage(2);
  calls_.clear();
  doc_.DeleteCurrentPage();
  EXPECT_EQ(Names(), L"12");
  EXPECT_EQ(doc_.GetCurrentIndex(), 1);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(doc_.IsModified());
}

TEST_F(BoardDocumentTest, DeletingTheOnlyPageLeavesAFreshOne) {
  MakePages(1);
  RefPtr<BoardPage> old = doc_.GetPage(0);
  doc_.DeleteCurrentPage();
  ASSERT_EQ(doc_.GetPageCount(), 1);
  EXPECT_NE(doc_.GetPage(0).get(), old.get());
  EXPECT_EQ(doc_.GetCurrentIndex(), 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"list 1,0", "current 0"}));
}

TEST_F(BoardDocumentTest, MovingPagesSwapsNeighboursAndStopsAtTheEnds) {
  MakePages(3);
  doc_.MovePageUp();  // current is 0
  EXPECT_EQ(Names(), L"123");
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(doc_.IsModified());

  doc_.MovePageDown();
  EXPECT_EQ(Names(), L"213");
  doc_.MovePageDown();
  EXPECT_EQ(Names(), L"231");
  doc_.MovePageDown();
  EXPECT_EQ(Names(), L"231");
  doc_.MovePageUp();
  EXPECT_EQ(Names(), L"213");
  EXPECT_EQ(doc_.GetCurrentIndex(), 1);
  EXPECT_EQ(calls_, (std::vector<std::string>{"list 3,1", "current 1", "list 3,2", "current 2", "list 2,1",
                                              "current 1"}));
}

TEST_F(BoardDocumentTest, PageTurningStaysInsideTheList) {
  MakePages(2);
  doc_.PrevPage();
  doc_.NextPage();
  doc_.NextPage();
  doc_.SelectPage(7);
  doc_.SelectPage(0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"current 1", "current 1", "current 0"}));
  EXPECT_TRUE(doc_.IsFirstPage());
  EXPECT_FALSE(doc_.IsLastPage());
}

TEST_F(BoardDocumentTest, ModifiedFollowsThePagesButNotTheWindowPage) {
  MakePages(1);
  EXPECT_FALSE(doc_.IsModified());
  doc_.GetWindowPage()->AddElement(Line({0, 0, 0}, {1, 1, 0}));
  EXPECT_FALSE(doc_.IsModified());
  doc_.GetPage(0)->AddElement(Line({0, 0, 0}, {1, 1, 0}));
  EXPECT_TRUE(doc_.IsModified());
}

}  // namespace
