// Fields, field types and the database error of the engine layer.
#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// Every failure of the engine, the driver or the database itself; the message is the database's own text.
class EDatabaseError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// The connection to the database server was lost (the message, the system's own, says what the user may do).
class EConnectionLost : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftDateTime, ftBlob };

class TDataSet;

// One column of a dataset, read through the dataset's current record.
class TField {
public:
    TField(TDataSet* dataSet, int index, std::string name, TFieldType type);

    const std::string& FieldName() const { return FFieldName; }
    // Caption for grids and dialogs: the display label when set, else the field name.
    std::string DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    const std::string& DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const std::string& label) { FDisplayLabel = label; }
    TFieldType DataType() const { return FDataType; }
    int Index() const { return FIndex; }
    TDataSet* DataSet() const { return FDataSet; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    int DisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(int w) { FDisplayWidth = w; }

    bool IsNull() const;
    // Text of the value: numbers and dates with the library's format settings, Null gives "".
    std::string AsString() const;
    double AsFloat() const; // Null gives 0
    int AsInteger() const;  // Null gives 0
    std::int64_t AsLargeInt() const;
    rtl::TDateTime AsDateTime() const; // Null gives 0
    bool AsBoolean() const;
    rtl::Variant AsVariant() const; // Null stays Null
    rtl::Variant Value() const { return AsVariant(); }
    std::vector<unsigned char> AsBytes() const; // blob content (text fields give their bytes)

    // Writing needs the dataset in edit state (cached in the dataset, never sent to the database).
    void SetAsString(const std::string& v);
    void SetAsFloat(double v);
    void SetAsInteger(std::int64_t v);
    void SetAsDateTime(rtl::TDateTime v);
    void SetAsVariant(const rtl::Variant& v);
    void Clear();

    // Engine use: the type is refined once a value of an expression column is seen.
    void RefineType(TFieldType t) { FDataType = t; }

private:
    const rtl::Variant& Current() const;
    TDataSet* FDataSet;
    int FIndex;
    std::string FFieldName;
    std::string FDisplayLabel;
    TFieldType FDataType;
    bool FVisible = true;
    int FDisplayWidth = 0;
};

const char* FieldTypeName(TFieldType t);

} // namespace db
