#ifndef PROPERTYITEM_H
#define PROPERTYITEM_H

#include "labcore_global.h"

#include <QtCore/qabstractitemmodel.h>
#include <QtCore/qlist.h>
#include <QtCore/qmap.h>
#include <QtCore/qnamespace.h>
#include <QtCore/qstring.h>
#include <QtCore/qvariant.h>

class PropertyItemModel;

/**
 * @file propertyitem.h
 * @brief One node of a tree of named values.
 */

/**
 * @brief One node of a tree of named values, shown by PropertyItemModel.
 *
 * An item has a name, a value (the Qt::DisplayRole entry of its per-role
 * data), further data per role and item flags. It sits below one parent and
 * holds its children in order; it owns them and deletes them with itself. Applications derive
 * their own kinds of property (a choice, a number with limits, ...) and
 * override type(), setValue(), reset(), data(), setData() or childChanged().
 *
 * An item attached to a model announces its row insertions, removals and
 * value changes through that model, so views follow; a detached item
 * announces nothing.
 *
 * Moving: append() or insert() of an item that already has a parent first
 * takes it out of that parent (an announced removal), then inserts it (an
 * announced insertion), so views and persistent indexes always see rows at
 * their current places.
 *
 * Misuse that would corrupt the tree is handled as follows:
 * - append() or insert() of an item this item already lists moves it to the
 *   new position (counted in the list without the item);
 * - append() or insert() of a null item, of this item itself, of one of its
 *   ancestors (which would make a cycle) or of a model's root item is refused
 *   with a warning in the category labcore.ui and changes nothing;
 * - copying takes the name, the role data and the flags only: the copy is
 *   detached and has no children; assignment likewise keeps the target's
 *   place in its tree and its own children;
 * - destroying an item that a parent still lists first takes it out of that
 *   parent (announced as remove()), so no parent keeps a dangling pointer.
 *
 * Thread-safety: a tree and its model belong to the thread of the model
 * (the GUI thread when a view shows it); items are not thread-safe.
 *
 * @code
 * auto *group = new PropertyItem(QStringLiteral("PT"), QVariant());
 * group->append(new PropertyItem(QStringLiteral("Incubation (s)"), 180));
 * model->append(group); // the model's tree now owns both items
 * @endcode
 */
class LABCORE_EXPORT PropertyItem
{
public:
    /** Constructs a detached item without name, value or children. */
    PropertyItem();
    /** Constructs a detached item named @p name whose value is @p value. */
    PropertyItem(const QString &name, const QVariant &value);
    /** Constructs a detached, childless copy of @p other's name, role data and flags. */
    PropertyItem(const PropertyItem &other);
    /** Takes @p other's name, role data and flags; this item keeps its place and children. */
    PropertyItem &operator=(const PropertyItem &other);
    /**
     * @brief Destroys the item and its children.
     *
     * An item that a parent still lists is first taken out of it, with the
     * removal announced to the model.
     */
    virtual ~PropertyItem();

    /** Returns the kind of property; 0 for the base class. Derived kinds return their own numbers.
     */
    virtual int type() const;
    /**
     * @brief Stores @p value under Qt::DisplayRole and announces the value cell.
     *
     * The cell is announced (QAbstractItemModel::dataChanged()) even when the
     * value is unchanged. With @p notify the parent hears of the change
     * through childChanged().
     */
    virtual void setValue(const QVariant &value, bool notify = true);
    /**
     * @brief Resets the item to its default and resets every child, in list order.
     *
     * The base class keeps no default value of its own; it only carries the
     * reset down the tree. PropertyItemModel::revert() calls this on the
     * root.
     */
    virtual void reset();
    /** Returns the stored data of @p role; Qt::EditRole is not folded into Qt::DisplayRole here. */
    virtual QVariant data(int role = Qt::DisplayRole) const;
    /**
     * @brief Stores an edit of a view.
     *
     * Qt::EditRole is folded into Qt::DisplayRole; a value equal to the
     * stored one is ignored; a new display value goes through setValue()
     * (with notification). Other roles are stored (an invalid value removes
     * the role) and announced.
     */
    virtual void setData(const QVariant &value, int role = Qt::EditRole);

    /** Returns the name, shown in the model's first column. */
    QString name() const { return m_name; }
    /** Sets the name. The change is not announced to the model. */
    void setName(const QString &name) { m_name = name; }
    /** Returns the value, the data of Qt::DisplayRole, shown in the model's second column. */
    QVariant value() const { return m_roleValues.value(Qt::DisplayRole); }

    /** Returns the parent item, or null for a detached item or a model's root. */
    PropertyItem *parent() const { return m_parent; }
    /** Returns the model whose tree holds the item, or null. */
    PropertyItemModel *model() const { return m_model; }
    /** Returns the children in order; the item keeps owning them. */
    QList<PropertyItem *> children() const { return m_children; }

    /** Returns the item flags the model reports for the value cell. */
    Qt::ItemFlags flags() const { return m_flags; }
    /** Replaces the item flags. The change is not announced to the model. */
    void setFlags(Qt::ItemFlags flags) { m_flags = flags; }
    /** Sets the bits of @p flags when @p on is true, else clears them. */
    void changeFlags(Qt::ItemFlags flags, bool on);
    /** Makes the value editable or read-only. */
    void setEditable(bool on = true) { changeFlags(Qt::ItemIsEditable, on); }
    /** Returns true when the value can be edited. */
    bool isEditable() const { return m_flags.testFlag(Qt::ItemIsEditable); }

    /** Takes ownership of @p child and makes it the last row (see the class notes on moving and
     * misuse). */
    void append(PropertyItem *child);
    /** Takes ownership of @p child and makes it row @p position, clamped to the list. */
    void insert(int position, PropertyItem *child);
    /**
     * @brief Gives up @p child without deleting it.
     *
     * The child and its subtree are detached from the model, with the
     * removal announced. An item this item does not list is ignored. The
     * caller owns the child afterwards.
     */
    void remove(PropertyItem *child);

    /** Returns the model index of the item's name cell, or an invalid index when detached. */
    QModelIndex index() const;
    /** Returns the model index of the item's value cell, or an invalid index when detached. */
    QModelIndex valueIndex() const;

protected:
    /**
     * @brief Called when the value of @p child, or of an item below it, changed.
     *
     * The base class passes the news on to its own parent. A kind that
     * derives its value from its children overrides this.
     */
    virtual void childChanged(PropertyItem *child);

    /** Announces the value cell to the model (nothing when detached). */
    void emitDataChanged();
    /** Tells the parent, through childChanged(), that this item changed. */
    void notifyParent();
    /**
     * @brief Sets the parent and carries @p model through the subtree.
     *
     * It does not enter the item in the new parent's list: append() and
     * insert() do that. An item still listed by another parent is taken out
     * of it first.
     */
    void setParentAndModel(PropertyItem *parent, PropertyItemModel *model);

private:
    explicit PropertyItem(PropertyItemModel *model);
    friend class PropertyItemModel;

    bool canAdopt(const PropertyItem *child, const char *operation) const;
    void insertChild(int position, PropertyItem *child);

    QString m_name;
    QMap<int, QVariant> m_roleValues;
    PropertyItem *m_parent = nullptr;
    PropertyItemModel *m_model = nullptr;
    QList<PropertyItem *> m_children;
    Qt::ItemFlags m_flags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
};

#endif // PROPERTYITEM_H
