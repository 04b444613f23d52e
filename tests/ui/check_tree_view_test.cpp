/*
 * Exercises the tri-state check tree through real mouse clicks and Space presses, so event
 * handling is covered as well as the setters. A fixture builds a small expanded tree, shows it and
 * records every reported state change. As the expectations show, 0 marks a line with no box, 1
 * unchecked, 2 checked, 3 grayed and -1 unset. The tests cover toggle order, propagation down and
 * up, the veto hook, press/release matching, paint-time defaults and the wrapper handed to the
 * engine.
 */
#include "ui/check_tree_view.h"

#include <gtest/gtest.h>
#include <QTest>

#include <map>

#include "ui_test_util.h"

namespace tv {
namespace {

using Tree = TCustomCheckTreeView;

// Cluster-like tree:  R ─┬─ A ─┬─ a1, a2, a3 (no box), a4
//                        │     └─ (a4 sits after the box-less line)
//                        └─ B ── b1
class CheckTreeTest : public ::testing::Test {
 protected:
  // Nodes are added and expanded before the window is shown and exposed, so clicks aimed at
  // CheckRect points land on laid-out rows; a failed exposure wait aborts the test.
  void SetUp() override {
    tree_.resize(300, 300);
    R = tree_.AddNode(nullptr, QStringLiteral("R"), 1, -1);
    A = tree_.AddNode(R, QStringLiteral("A"), 1, 0);
    a1 = tree_.AddNode(A, QStringLiteral("a1"), 1, -1);
    a2 = tree_.AddNode(A, QStringLiteral("a2"), 1, -1);
    // The third argument is the initial state; a3 gets 0, so it has no box and stops downward
    // propagation under A.
    a3 = tree_.AddNode(A, QStringLiteral("a3"), 0, -1);
    a4 = tree_.AddNode(A, QStringLiteral("a4"), 1, -1);
    B = tree_.AddNode(R, QStringLiteral("B"), 1, 1);
    b1 = tree_.AddNode(B, QStringLiteral("b1"), 1, -1);
    tree_.expandAll();
    // Records the text and new state of each reported change; tests that expect no user change
    // assert this stays empty.
    tree_.OnStateChange = [this](Tree&, QTreeWidgetItem* n, int s) { changes_.push_back({n->text(0), s}); };
    tree_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree_));
  }
  // Aims at the centre of the node's box, the only spot that toggles; a click on the text only
  // selects.
  void Click(QTreeWidgetItem* n) {
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, tree_.CheckRect(n).center());
  }
  // Snapshots every fixture node's state keyed by its text, so a whole-tree expectation compares
  // in one EXPECT_EQ.
  std::map<std::string, int> States() {
    std::map<std::string, int> m;
    for (QTreeWidgetItem* n : {R, A, a1, a2, a3, a4, B, b1}) m[n->text(0).toStdString()] = Tree::State(n);
    return m;
  }

  Tree tree_;
  QTreeWidgetItem *R, *A, *a1, *a2, *a3, *a4, *B, *b1;
  std::vector<std::pair<QString, int>> changes_;
};

TEST_F(CheckTreeTest, ToggleCyclesThroughTheStates) {
  struct Case {
    int before, after;
  };
  // Unchecked and checked swap, grayed goes to checked, unset acts like unchecked, and a boxless 0
  // stays 0.
  for (Case c : {Case{1, 2}, Case{2, 1}, Case{3, 2}, Case{-1, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.before);
    // Reset silently before each input method so the Space result cannot leak into the mouse case.
    tree_.SetStateSilently(b1, c.before);
    tree_.setCurrentItem(b1);
    QTest::keyClick(&tree_, Qt::Key_Space);
    EXPECT_EQ(Tree::State(b1), c.after) << "by Space";
    tree_.SetStateSilently(b1, c.before);
    // A node at 0 has no box to aim at, so its CheckRect must be empty and the row centre is
    // clicked instead.
    if (c.before != 0) {
      Click(b1);
      EXPECT_EQ(Tree::State(b1), c.after) << "by mouse";
    } else {
      EXPECT_TRUE(tree_.CheckRect(b1).isEmpty());
      QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, tree_.visualItemRect(b1).center());
      EXPECT_EQ(Tree::State(b1), 0);
    }
  }
}

TEST_F(CheckTreeTest, CheckingPropagatesDownUntilABoxlessChildAndUpByMajority) {
  struct Step {
    QTreeWidgetItem** node;
    std::map<std::string, int> expected;
  };
  // Steps run in order on the same tree, so each expectation starts from the previous step's
  // result.
  const Step steps[] = {
      // A checked: a1, a2 follow, a3 has no box so a4 is left; R sees A checked, B not.
      {&A, {{"R", 3}, {"A", 2}, {"a1", 2}, {"a2", 2}, {"a3", 0}, {"a4", 1}, {"B", 1}, {"b1", 1}}},
      // b1 checked: B has only checked children, R all children checked.
      {&b1, {{"R", 2}, {"A", 2}, {"a1", 2}, {"a2", 2}, {"a3", 0}, {"a4", 1}, {"B", 2}, {"b1", 2}}},
      // a2 unchecked: A mixed, so R grayed through a grayed child.
      {&a2, {{"R", 3}, {"A", 3}, {"a1", 2}, {"a2", 1}, {"a3", 0}, {"a4", 1}, {"B", 2}, {"b1", 2}}},
      // R (grayed) checked: everything with a box down to each first box-less line.
      {&R, {{"R", 2}, {"A", 2}, {"a1", 2}, {"a2", 2}, {"a3", 0}, {"a4", 1}, {"B", 2}, {"b1", 2}}},
      // R unchecked: all unchecked again.
      {&R, {{"R", 1}, {"A", 1}, {"a1", 1}, {"a2", 1}, {"a3", 0}, {"a4", 1}, {"B", 1}, {"b1", 1}}},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    Click(*s.node);
    EXPECT_EQ(States(), s.expected);
  }
}

TEST_F(CheckTreeTest, RefusedChangeLeavesNodeChildrenAndParentsAlone) {
  // A is grayed, so the click asks to move it from 3 to 2, which if allowed would spread to its
  // children and parent.
  tree_.SetStateSilently(A, 3);
  tree_.SetStateSilently(a1, 2);
  const auto before = States();
  int asked = 0;
  // The handler must see exactly one request, for A going to 2, and refuses it; then no change is
  // reported and no state moves.
  tree_.OnStateChanging = [&](Tree&, QTreeWidgetItem* n, int s, bool& allow) {
    ++asked;
    EXPECT_EQ(n, A);
    EXPECT_EQ(s, 2);
    allow = false;
  };
  Click(A);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(States(), before);
}

TEST_F(CheckTreeTest, PressOnOneBoxAndReleaseOnAnotherNodeDoesNothing) {
  const QPoint onA = tree_.CheckRect(A).center();
  const QPoint onB = tree_.CheckRect(B).center();
  // Press on A's box and release on B's: neither toggles, so press and release must hit the same
  // box.
  QTest::mousePress(tree_.viewport(), Qt::LeftButton, {}, onA);
  QTest::mouseMove(tree_.viewport(), onB);
  QTest::mouseRelease(tree_.viewport(), Qt::LeftButton, {}, onB);
  EXPECT_EQ(Tree::State(A), 1);
  EXPECT_EQ(Tree::State(B), 1);
  // A click on the text, not the box, selects without toggling.
  QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, tree_.visualItemRect(B).center() + QPoint(20, 0));
  EXPECT_EQ(tree_.currentItem(), B);
  EXPECT_EQ(Tree::State(B), 1);
  EXPECT_TRUE(changes_.empty());
}

TEST_F(CheckTreeTest, SpaceDoesNotSearchForAnItemStartingWithSpace) {
  // This top-level item's text starts with a space, so Space must toggle B rather than search and
  // move to it.
  QTreeWidgetItem* spaced = tree_.AddNode(nullptr, QStringLiteral(" spaced"), 1, -1);
  tree_.setCurrentItem(B);
  QTest::keyClick(&tree_, Qt::Key_Space);
  EXPECT_EQ(tree_.currentItem(), B);
  EXPECT_EQ(Tree::State(spaced), 1);
  EXPECT_EQ(Tree::State(B), 2);
}

TEST_F(CheckTreeTest, UnsetNodesShowUncheckedAndBecomeUncheckedOnPaint) {
  // Added through the plain Qt call, so it carries no state set by the tree.
  auto* fresh = new QTreeWidgetItem(QStringList{QStringLiteral("fresh")});
  tree_.addTopLevelItem(fresh);
  EXPECT_FALSE(fresh->flags() & Qt::ItemIsUserCheckable) << "Qt's own toggle would bypass the veto";
  EXPECT_EQ(Tree::State(fresh), -1);
  EXPECT_EQ(fresh->data(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // repaint paints synchronously, after which the unset node holds 1 with no change reported.
  tree_.viewport()->repaint();
  EXPECT_EQ(Tree::State(fresh), 1);
  EXPECT_TRUE(changes_.empty()) << "the paint-time fix is no user change";
  // With check images off nothing shows a box, and toggling does nothing.
  tree_.SetShowCheckImage(false);
  EXPECT_FALSE(A->data(0, Qt::CheckStateRole).isValid());
  tree_.setCurrentItem(A);
  QTest::keyClick(&tree_, Qt::Key_Space);
  EXPECT_EQ(Tree::State(A), -1);
}

TEST_F(CheckTreeTest, EngineNodeEditsDetailLinesAndGoesQuietWhenDeleted) {
  // The wrapper is owned by the test and outlives the item it wraps.
  std::unique_ptr<ITreeNode> node = tree_.NodeFor(B);
  EXPECT_EQ(node->Text(), "B");
  node->SetText("B (?)");
  EXPECT_EQ(B->text(0), QStringLiteral("B (?)"));
  node->AddChild("Ping: 5-9(7) ms");
  ASSERT_EQ(node->ChildCount(), 2);
  QTreeWidgetItem* added = B->child(1);
  // Lines added through the wrapper get state 0, image -1 and no check role, so they show no box.
  EXPECT_EQ(Tree::State(added), 0);
  EXPECT_EQ(Tree::ImageIndex(added), -1);
  EXPECT_FALSE(added->data(0, Qt::CheckStateRole).isValid());
  node->SetChildText(1, "Ping: None");
  EXPECT_EQ(node->ChildText(1), "Ping: None");
  // An out-of-range index yields an empty string.
  EXPECT_EQ(node->ChildText(7), "");
  node->DeleteChild(0);
  EXPECT_EQ(node->ChildCount(), 1);
  // The fixture pointers to B and b1 are cleared after the delete; the wrapper then reports no
  // children and empty text, and later edits must not crash.
  delete B;
  B = nullptr;
  b1 = nullptr;
  EXPECT_EQ(node->ChildCount(), 0);
  EXPECT_EQ(node->Text(), "");
  node->AddChild("late");
  node->SetText("late");
}

TEST(CheckTreeBoxes, ShownForTheThreeStatesAndNotForADetailLine) {
  Tree tree;
  tree.resize(220, 160);
  QTreeWidgetItem* root = tree.AddNode(nullptr, QStringLiteral("Grayed cluster"), 3, 0);
  tree.AddNode(root, QStringLiteral("Checked"), 2, 1);
  tree.AddNode(root, QStringLiteral("Unchecked"), 1, 2);
  tree.AddNode(root, QStringLiteral("Detail line, no box"), 0, -1);
  tree.expandAll();
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  // Rows 0 to 2 are the grayed root and its checked and unchecked children, and each needs a box;
  // child 2 at state 0 must have none.
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(tree.CheckRect(row == 0 ? root : root->child(row - 1)).isEmpty()) << row;
  }
  EXPECT_TRUE(tree.CheckRect(root->child(2)).isEmpty());
}

}  // namespace
}  // namespace tv
