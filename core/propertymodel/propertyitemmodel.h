#ifndef PROPERTYITEMMODEL_H
#define PROPERTYITEMMODEL_H

#include "labcore_global.h"

#include <QtCore/qabstractitemmodel.h>

class PropertyItem;

/**
 * @file propertyitemmodel.h
 * @brief The two-column item model over a tree of PropertyItem objects.
 */

/**
 * @brief Presents a tree of PropertyItem objects in two columns: name and value.
 *
 * Column 0 shows each item's name, column 1 its value and its other role
 * data. Only values can be edited; an edit started on a name cell goes to
 * the value cell of the same row (buddy()). The model owns an invisible
 * root item (rootItem()) whose children are the top-level rows, and with it
 * the whole tree, which it deletes when it is destroyed.
 *
 * Only name cells have children: rowCount() under a value cell is 0 and
 * index() under it is invalid, so that parent(index(r, c, p)) == p holds
 * for every valid index, as views and proxy models require.
 *
 * Indexes of another model are not looked into: itemFromIndex() gives null
 * for them, and nameIndexFromItem() and valueIndexFromItem() give an
 * invalid index for an item of another model or of none.
 *
 * Like every item model it belongs to the thread it lives in (the GUI
 * thread when a view shows it). The header texts "名称" (name) and "值"
 * (value) are translated in the context "PropertyItemModel".
 *
 * @code
 * auto *model = new PropertyItemModel(this);
 * model->append(new PropertyItem(QStringLiteral("Hospital"), QStringLiteral("Central")));
 * treeView->setModel(model);
 * @endcode
 */
class LABCORE_EXPORT PropertyItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    /** Constructs an empty model (a root item without children) owned by @p parent. */
    explicit PropertyItemModel(QObject *parent = nullptr);
    /** Destroys the model and every item of its tree. */
    ~PropertyItemModel() override;

    /** Returns the index of the @p row-th child of @p parent in @p column; invalid under a value
     * cell or out of range. */
    QModelIndex index(
        int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    /** Returns the name cell of the item's parent; invalid for a top-level row. */
    QModelIndex parent(const QModelIndex &index) const override;
    /** Returns the number of children of the item of @p parent; 0 under a value cell. */
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    /** Returns 2: name and value. */
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    /**
     * @brief Returns the data of @p role for the cell @p index.
     *
     * Qt::EditRole reads as Qt::DisplayRole. The display role of a name cell
     * is the item's name; every other cell and role comes from
     * PropertyItem::data().
     */
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /**
     * @brief Passes an edit of a value cell to PropertyItem::setData().
     *
     * Returns false for a name cell or an index that is not this model's.
     */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    /** Returns the translated texts "名称" and "值" for the horizontal header's display role. */
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /** Returns the item's flags; a name cell is never editable. */
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /** Returns the value cell of the same row for a name cell, else @p index itself. */
    QModelIndex buddy(const QModelIndex &index) const override;

    /** Returns the invisible root item; its children are the top-level rows. */
    PropertyItem *rootItem() const { return m_rootItem; }
    /** Makes @p item (and its subtree) the last top-level row; the model takes ownership. */
    void append(PropertyItem *item);

    /** Returns the item of a valid index of this model, the root for an invalid index, null for
     * another model's index. */
    PropertyItem *itemFromIndex(const QModelIndex &index) const;
    /** Returns the name cell of @p item; invalid for the root or an item not in this model. */
    QModelIndex nameIndexFromItem(const PropertyItem *item) const;
    /** Returns the value cell of @p item; invalid for the root or an item not in this model. */
    QModelIndex valueIndexFromItem(const PropertyItem *item) const;

public Q_SLOTS:
    /**
     * @brief Resets every item of the tree, each before its children.
     *
     * Item views call this when an editor is cancelled (Escape), so that
     * kinds that restore a default in PropertyItem::reset() lose their
     * edited values at that moment too.
     */
    void revert() override;

private:
    friend class PropertyItem;

    enum Column { NameColumn, ValueColumn, ColumnCount };

    QModelIndex indexFromItem(const PropertyItem *item, int column) const;

    PropertyItem *m_rootItem;
};

#endif // PROPERTYITEMMODEL_H
