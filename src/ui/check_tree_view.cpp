/*
 * Implements the check tree, whose real state lives in StateRole and is mirrored into Qt's check
 * indicator by ShowState. Every inserted row passes through PrepareNew, which strips Qt's own
 * checkable and editable flags so that only this class changes a state. A press and release on the
 * indicator, or a Space release, reach Toggle. Toggle asks the veto through SetState, then pushes
 * the result down to the children and recomputes each ancestor. TCheckTreeNode gives the engine an
 * item handle that turns into a no-op once the item or the view is gone. The cluster helpers read
 * and bulk-set the top-level nodes that carry an image index.
 */
#include "ui/check_tree_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

namespace tv {

// Makes initStyleOption public so CheckRect can fill a style option the same way the painted item
// is filled.
class TCustomCheckTreeView::TDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::initStyleOption;
  using QStyledItemDelegate::QStyledItemDelegate;
};

// ITreeNode over a tree item, by persistent index so that a deleted item is noticed.
class TCheckTreeNode final : public ITreeNode {
 public:
  // The QPointer becomes null when the view is destroyed, and the persistent index turns invalid
  // when the item is removed. Every method then returns an empty string or 0, or does nothing.
  TCheckTreeNode(TCustomCheckTreeView* tree, QTreeWidgetItem* item)
      : tree_(tree), index_(tree->indexFromItem(item, 0)) {}

  std::string Text() const override {
    QTreeWidgetItem* n = Item();
    return n ? n->text(0).toStdString() : std::string();
  }
  void SetText(const std::string& text) override {
    if (QTreeWidgetItem* n = Item()) n->setText(0, QString::fromStdString(text));
  }
  int ChildCount() const override {
    QTreeWidgetItem* n = Item();
    return n ? n->childCount() : 0;
  }
  std::string ChildText(int index) const override {
    QTreeWidgetItem* c = Child(index);
    return c ? c->text(0).toStdString() : std::string();
  }
  void SetChildText(int index, const std::string& text) override {
    if (QTreeWidgetItem* c = Child(index)) c->setText(0, QString::fromStdString(text));
  }
  void AddChild(const std::string& text) override {
    QTreeWidgetItem* n = Item();
    if (!n) return;
    // The new line gets state 0 (no check box) and image index -1, which marks a detail line
    // rather than a cluster node.
    QTreeWidgetItem* added = tree_->AddNode(n, QString::fromStdString(text), 0, -1);
    // A line added later looks like the lines already there (the page's look, e.g. while it runs).
    if (n->childCount() > 1) {
      const QTreeWidgetItem* sibling = n->child(0);
      added->setFont(0, sibling->font(0));
      added->setData(0, Qt::ForegroundRole, sibling->data(0, Qt::ForegroundRole));
    }
  }
  void DeleteChild(int index) override {
    // An index out of range deletes nothing; deleting a QTreeWidgetItem also takes it out of its
    // parent.
    if (QTreeWidgetItem* c = Child(index)) delete c;
  }

 private:
  QTreeWidgetItem* Item() const {
    if (!tree_ || !index_.isValid()) return nullptr;
    return tree_->itemFromIndex(index_);
  }
  QTreeWidgetItem* Child(int index) const {
    QTreeWidgetItem* n = Item();
    return n && index >= 0 && index < n->childCount() ? n->child(index) : nullptr;
  }

  QPointer<TCustomCheckTreeView> tree_;
  QPersistentModelIndex index_;
};

TCustomCheckTreeView::TCustomCheckTreeView(QWidget* parent)
    : QTreeWidget(parent), delegate_(new TDelegate(this)) {
  setItemDelegate(delegate_);
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Runs for rows added by AddNode and for any other insertion into the model. An index that maps
  // to no item is skipped.
  connect(model(), &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex& parent, int first, int last) {
            for (int row = first; row <= last; ++row) {
              QTreeWidgetItem* n = itemFromIndex(model()->index(row, 0, parent));
              if (!n) continue;
              PrepareNew(n);
            }
          });
}

TCustomCheckTreeView::~TCustomCheckTreeView() = default;

void TCustomCheckTreeView::PrepareNew(QTreeWidgetItem* node) {
  // Items inserted with children bring their subtree along.
  for (int i = 0; i < node->childCount(); ++i) PrepareNew(node->child(i));
  const Qt::ItemFlags f = node->flags();
  // Without the user-checkable flag, Qt never flips the box by itself, so every change goes
  // through Toggle and its veto.
  const Qt::ItemFlags wanted = f & ~(Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate | Qt::ItemIsEditable);
  if (f != wanted) node->setFlags(wanted);
  ShowState(node);
}

// A null node reads as 0 (no box), while a node that was never given a state reads as -1.
int TCustomCheckTreeView::State(const QTreeWidgetItem* node) {
  if (!node) return 0;
  const QVariant v = node->data(0, StateRole);
  return v.isValid() ? v.toInt() : -1;
}

int TCustomCheckTreeView::ImageIndex(const QTreeWidgetItem* node) {
  if (!node) return -1;
  const QVariant v = node->data(0, ImageIndexRole);
  return v.isValid() ? v.toInt() : -1;
}

void TCustomCheckTreeView::SetImageIndex(QTreeWidgetItem* node, int index) {
  if (node) node->setData(0, ImageIndexRole, index);
}

void TCustomCheckTreeView::ShowState(QTreeWidgetItem* node) {
  // With check images off, `shown` stays an invalid QVariant, which removes the indicator. State 0
  // also gives no box.
  const int s = State(node);
  QVariant shown;
  if (showCheckImage_) {
    switch (s) {
      case 2:
        shown = static_cast<int>(Qt::Checked);
        break;
      case 3:
        shown = static_cast<int>(Qt::PartiallyChecked);
        break;
      case 1:
      case -1:
        shown = static_cast<int>(Qt::Unchecked);
        break;
      default:
        break;  // 0 and anything unknown: no box
    }
  }
  if (node->data(0, Qt::CheckStateRole) != shown) node->setData(0, Qt::CheckStateRole, shown);
}

void TCustomCheckTreeView::SetStateSilently(QTreeWidgetItem* node, int state) {
  if (!node) return;
  node->setData(0, StateRole, state);
  ShowState(node);
}

// A refused change writes nothing and sends no notice. An allowed one is stored and drawn before
// OnStateChange runs, so the handler sees the new state.
bool TCustomCheckTreeView::SetState(QTreeWidgetItem* node, int state) {
  if (!node) return false;
  bool allow = true;
  if (OnStateChanging) OnStateChanging(*this, node, state, allow);
  if (!allow) return false;
  SetStateSilently(node, state);
  if (OnStateChange) OnStateChange(*this, node, state);
  return true;
}

void TCustomCheckTreeView::Toggle(QTreeWidgetItem* node) {
  if (!showCheckImage_ || !node) return;
  // Clears any half-finished mouse press, so a later release cannot toggle a second time.
  pressed_ = false;
  const int s = State(node);
  if (s == 0) return;
  // A refused change must not reach the children or parents either.
  if (!SetState(node, s == 2 ? 1 : 2)) return;
  if (propagateChecks_) {
    // Children take the state the node actually ended with. Parents are then recomputed from their
    // children, children first.
    UpdateChildren(node, State(node) == 2);
    UpdateParents(node);
  }
}

void TCustomCheckTreeView::UpdateChildrenWalk(QTreeWidgetItem* node, bool checked) {
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* c = node->child(i);
    // The walk ends at the first child with no check box, so later siblings are not visited. A
    // vetoed child's subtree is still walked.
    if (State(c) == 0) break;
    SetState(c, checked ? 2 : 1);
    UpdateChildrenWalk(c, checked);
  }
}

// OnUpdateChildren fires once, after the whole subtree has been walked, not once per node.
void TCustomCheckTreeView::UpdateChildren(QTreeWidgetItem* node, bool checked) {
  UpdateChildrenWalk(node, checked);
  if (OnUpdateChildren) OnUpdateChildren(*this);
}

void TCustomCheckTreeView::UpdateParents(QTreeWidgetItem* node) {
  // Climbs to the root, and each level is computed from the level just below it. For example,
  // children 1 and 2 give 3, children 2 and 2 give 2, and any 3 gives 3. Children in state 0 or -1
  // count for neither, so a parent with only such children becomes 1.
  for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent()) {
    int unchecked = 0, checked = 0, state = -1;
    for (int i = 0; i < parent->childCount() && state < 0; ++i) {
      const int s = State(parent->child(i));
      if (s == 1) ++unchecked;
      if (s == 2) ++checked;
      if (s == 3 || (unchecked > 0 && checked > 0)) state = 3;
    }
    if (state < 0) state = checked > 0 ? 2 : 1;
    SetState(parent, state);
  }
}

void TCustomCheckTreeView::SetShowCheckImage(bool on) {
  if (on == showCheckImage_) return;
  showCheckImage_ = on;
  for (QTreeWidgetItemIterator it(this); *it; ++it) {
    // Turning images off resets every state to -1; once they are on again, the next paint shows
    // each node unchecked.
    if (!on) (*it)->setData(0, StateRole, -1);
    ShowState(*it);
  }
}

QTreeWidgetItem* TCustomCheckTreeView::AddNode(QTreeWidgetItem* parent, const QString& text, int state,
                                               int imageIndex) {
  auto* n = new QTreeWidgetItem(QStringList{text});
  // Both roles are set before insertion, because the rowsInserted handler calls ShowState and
  // needs to find them.
  n->setData(0, StateRole, state);
  n->setData(0, ImageIndexRole, imageIndex);
  if (parent)
    parent->addChild(n);
  else
    addTopLevelItem(n);
  return n;
}

std::unique_ptr<ITreeNode> TCustomCheckTreeView::NodeFor(QTreeWidgetItem* node) {
  return std::make_unique<TCheckTreeNode>(this, node);
}

QRect TCustomCheckTreeView::CheckRect(QTreeWidgetItem* node) const {
  const QModelIndex index = indexFromItem(node, 0);
  // No rectangle for a node with no indicator: state 0, or check images off.
  if (!index.isValid() || !index.data(Qt::CheckStateRole).isValid()) return QRect();
  QStyleOptionViewItem opt;
  initViewItemOption(&opt);
  opt.rect = visualRect(index);
  delegate_->initStyleOption(&opt, index);
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

void TCustomCheckTreeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* n = itemAt(pos);
    // Only a press on the indicator is remembered. The base handler still runs, so the selection
    // moves to that node.
    if (n && CheckRect(n).contains(pos)) {
      pressed_ = true;
      pressedIndex_ = indexFromItem(n, 0);
    }
  }
  QTreeWidget::mousePressEvent(event);
}

void TCustomCheckTreeView::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler runs first so that currentItem reflects this click.
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  const QPoint pos = event->position().toPoint();
  QTreeWidgetItem* current = currentItem();
  // The release must end on the node the press began on, which is still the selected one.
  if (current && indexFromItem(current, 0) == QModelIndex(pressedIndex_) && itemAt(pos) == current &&
      viewport()->rect().contains(pos)) {
    Toggle(current);
  }
}

void TCustomCheckTreeView::keyPressEvent(QKeyEvent* event) {
  // Space toggles on release; letting it through would start an incremental search.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void TCustomCheckTreeView::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat is ignored so that holding Space toggles once. No toggle while an editor is open.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat() &&
      state() != QAbstractItemView::EditingState) {
    event->accept();
    if (QTreeWidgetItem* n = currentItem()) Toggle(n);
    return;
  }
  QTreeWidget::keyReleaseEvent(event);
}

void TCustomCheckTreeView::paintEvent(QPaintEvent* event) {
  if (showCheckImage_) {
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
      // A node still at -1 becomes 1 silently, with no veto and no notice, before it is drawn.
      if (State(*it) == -1) SetStateSilently(*it, 1);
    }
  }
  QTreeWidget::paintEvent(event);
}

QTreeWidgetItem* TCustomCheckTreeView::ClusterNodeAt(const QPoint& viewportPos) const {
  QTreeWidgetItem* node = itemAt(viewportPos);
  if (!node) return nullptr;
  // A detail line (image -1) stands for its parent. Any other negative index, or a missing parent,
  // gives null. For example, a line under a node with image 3 yields that node.
  if (ImageIndex(node) == -1) node = node->parent();
  if (!node || ImageIndex(node) < 0) return nullptr;
  return node;
}

QString TCustomCheckTreeView::ClusterText(const QTreeWidgetItem& clusterNode) {
  const QString crlf = QStringLiteral("\r\n");
  // For a node "A" with children "x" and "y", the text is "A\r\nx\r\ny\r\n".
  QString text = clusterNode.text(0) + crlf;
  for (int i = 0; i < clusterNode.childCount(); ++i) text += clusterNode.child(i)->text(0) + crlf;
  return text;
}

bool TCustomCheckTreeView::CopyClusterAt(const QPoint& viewportPos) const {
  const QTreeWidgetItem* node = ClusterNodeAt(viewportPos);
  if (!node) return false;
  QGuiApplication::clipboard()->setText(ClusterText(*node));
  return true;
}

void TCustomCheckTreeView::SetAllClusterStates(bool checked, const std::function<void(int)>& each) {
  // Only top-level nodes are visited, and those with a negative image index are skipped.
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = topLevelItem(i);
    const int cluster = ImageIndex(node);
    if (cluster < 0) continue;
    SetStateSilently(node, checked ? 2 : 1);
    if (each) each(cluster);
  }
  // The silent writes send no notices, so the view is repainted once after the loop.
  viewport()->update();
}

void CheckAllClusters(TCustomCheckTreeView& overallTree, bool pageRunning, const TClusterSwitches& sw) {
  overallTree.SetAllClusterStates(true, [&](int cluster) {
    if (sw.SetShown) sw.SetShown(cluster, true);
    if (pageRunning && sw.Start) sw.Start(cluster);
  });
}

bool UncheckAllClusters(TCustomCheckTreeView& overallTree, bool pageRunning, const TClusterSwitches& sw) {
  overallTree.SetAllClusterStates(false, [&](int cluster) {
    if (sw.SetShown) sw.SetShown(cluster, false);
    if (pageRunning && sw.Stop) sw.Stop(cluster);
  });
  // Reports pageRunning unchanged; stopping the page itself is left to the caller.
  return pageRunning;
}

}  // namespace tv
