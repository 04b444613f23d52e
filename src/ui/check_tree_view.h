#pragma once
// A tree whose nodes carry a three-state check box, with a veto before each change and
// optional propagation to children and parents.
//
// States: -1 not set yet (shown unchecked, and made unchecked before the next paint),
// 0 no check box, 1 unchecked, 2 checked, 3 grayed. The state lives in StateRole; the
// check indicator is only a picture of it, so Qt's own user-checkable toggle is kept off.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "probe/views.h"

class QStyledItemDelegate;

namespace tv {

class TCustomCheckTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int StateRole = Qt::UserRole + 1;
  // The node's image index: the cluster's index on cluster nodes, -1 on detail lines.
  static constexpr int ImageIndexRole = Qt::UserRole;

  explicit TCustomCheckTreeView(QWidget* parent = nullptr);
  ~TCustomCheckTreeView() override;

  static int State(const QTreeWidgetItem* node);
  static int ImageIndex(const QTreeWidgetItem* node);
  static void SetImageIndex(QTreeWidgetItem* node, int index);

  // The veto, then the change and its notice. Returns whether the change was allowed.
  bool SetState(QTreeWidgetItem* node, int state);
  // A direct write: no events, no propagation.
  void SetStateSilently(QTreeWidgetItem* node, int state);
  // The user's toggle: checked becomes unchecked; unchecked and grayed become checked.
  virtual void Toggle(QTreeWidgetItem* node);
  virtual void UpdateChildren(QTreeWidgetItem* node, bool checked);
  virtual void UpdateParents(QTreeWidgetItem* node);

  bool PropagateChecks() const { return propagateChecks_; }
  void SetPropagateChecks(bool on) { propagateChecks_ = on; }
  bool ShowCheckImage() const { return showCheckImage_; }
  void SetShowCheckImage(bool on);

  // Adds a node (parent null: a root) with a state and an image index.
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int state, int imageIndex);
  // The node as the probe engine sees it; it goes quiet once the node is deleted.
  std::unique_ptr<ITreeNode> NodeFor(QTreeWidgetItem* node);

  // The cluster node under a point of the viewport (where the context menu opened): a detail
  // line stands for its cluster; null where no cluster is.
  QTreeWidgetItem* ClusterNodeAt(const QPoint& viewportPos) const;
  // "Copy claster statistics": the node's text and CR LF, then each child's text and CR LF.
  static QString ClusterText(const QTreeWidgetItem& clusterNode);
  // Puts the text of the cluster under the point on the clipboard; false (and nothing copied)
  // where no cluster is.
  bool CopyClusterAt(const QPoint& viewportPos) const;
  // Every cluster node, in tree order, set to checked (2) or unchecked (1) without the veto and
  // the change notices; `each` is called with the node's cluster index after each.
  void SetAllClusterStates(bool checked, const std::function<void(int clusterIndex)>& each);

  // The check box of a node, in viewport coordinates; empty when it has none.
  QRect CheckRect(QTreeWidgetItem* node) const;
  bool Pressed() const { return pressed_; }

  std::function<void(TCustomCheckTreeView&, QTreeWidgetItem*, int newState, bool& allowChange)>
      OnStateChanging;
  std::function<void(TCustomCheckTreeView&, QTreeWidgetItem*, int newState)> OnStateChange;
  std::function<void(TCustomCheckTreeView&)> OnUpdateChildren;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TCheckTreeNode;
  void ShowState(QTreeWidgetItem* node);
  void PrepareNew(QTreeWidgetItem* node);
  void UpdateChildrenWalk(QTreeWidgetItem* node, bool checked);

  bool propagateChecks_ = true;
  bool showCheckImage_ = true;
  bool pressed_ = false;
  QPersistentModelIndex pressedIndex_;
  class TDelegate;
  TDelegate* delegate_;
};

// The main window's server trees.
using TXPCheckTreeView = TCustomCheckTreeView;

// What "Select all" and "Deselect all" of the overall page do to a cluster besides its node; the
// window binds them to the cluster's page-0 series and ping thread.
struct TClusterSwitches {
  std::function<void(int clusterIndex, bool shown)> SetShown;
  // Starts the page-0 ping thread at the overall page's interval.
  std::function<void(int clusterIndex)> Start;
  std::function<void(int clusterIndex)> Stop;
};

// The overall page follows any number of clusters: every cluster is shown and checked, and its
// thread started when the page runs.
void CheckAllClusters(TCustomCheckTreeView& overallTree, bool pageRunning, const TClusterSwitches& sw);
// Every cluster hidden and unchecked, its thread stopped when the page runs. True when the page
// was running: with no cluster left it must then be stopped itself (its start/stop toggle).
bool UncheckAllClusters(TCustomCheckTreeView& overallTree, bool pageRunning, const TClusterSwitches& sw);

}  // namespace tv
