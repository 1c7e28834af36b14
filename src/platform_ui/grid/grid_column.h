#pragma once
// One column of a Grid. A column is a child object of its grid named by its objectName (the name layouts,
// templates and rights look it up by, so findChild<GridColumn*>(name) finds it from any ancestor window); it shows
// the row field named field(). Deleting a column removes it from its grid.

#include <QObject>
#include <QString>

class Grid;

class GridColumn : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Text,       // the value as it is (dates as dd.MM.yyyy, numbers as plain digits)
        Number,     // right-aligned; with decimals() >= 0 grouped with that many decimals ("1 234,50")
        Date,       // dd.MM.yyyy (a time other than midnight is shown after the date); text dates sort as dates
        Check,      // a check box: true when the value is a non-zero number or "1", "-1", "true"
        RowNumber,  // the row's position among the rows shown, from 1
    };
    enum class Summary { None, Count, Sum };  // what the footer shows under the column

    ~GridColumn() override;

    Grid* grid() const { return grid_; }
    QString field() const { return field_; }
    void setField(const QString& field);
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);
    int width() const { return width_; }
    void setWidth(int width);
    bool inChooser() const { return inChooser_; }  // listed in the column chooser
    void setInChooser(bool listed);
    bool isEditable() const { return editable_; }  // a check box the user may toggle in place
    void setEditable(bool editable);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    Summary summary() const { return summary_; }
    void setSummary(Summary summary);
    // The field whose whole text the column's field shortens (a long text shown through its first characters):
    // the tool tip and the export read it through the grid's whole-text reader. Empty: the field's own text.
    QString wholeTextField() const { return wholeTextField_; }
    void setWholeTextField(const QString& field) { wholeTextField_ = field; }

    int index() const;        // the model column
    int visualIndex() const;  // the position on screen

private:
    friend class Grid;
    explicit GridColumn(Grid* grid);
    void notify(int what);

    Grid* grid_ = nullptr;
    QString field_;
    QString caption_;
    Kind kind_ = Kind::Text;
    bool visible_ = true;
    int width_ = 100;
    bool inChooser_ = true;
    bool editable_ = false;
    int decimals_ = -1;
    Summary summary_ = Summary::None;
    QString wholeTextField_;
};
