// A message: a four-character code (`what`) and named, typed fields, kept
// in the order they were added. Each name holds one or more items of one
// type; a field of fixed size holds items of equal size only.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

class BHandler;
class BLooper;
class BMessenger;

class BMessage
{
public:
    uint32 what = 0;

    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    ~BMessage();

    // Adding appends an item to the field of that name, creating the field
    // at the end when the name is new. A name already used with another type
    // gives B_BAD_TYPE; an item of another size in a fixed-size field gives
    // B_BAD_VALUE.
    status_t AddInt8(const char* name, int8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddString(const char* name, const char* text);
    status_t AddString(const char* name, const BString& text);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddPoint(const char* name, BPoint point);
    status_t AddRect(const char* name, BRect rect);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 numItems = 1);

    // Finding copies out the item at an index (0 when not given). A missing
    // name gives B_NAME_NOT_FOUND, another type B_BAD_TYPE, an index past
    // the last item B_BAD_INDEX; the output is then left alone.
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    // The text stays valid while the message and the item exist.
    status_t FindString(const char* name, const char** text) const;
    status_t FindString(const char* name, int32 index, const char** text) const;
    status_t FindString(const char* name, BString* text) const;
    status_t FindString(const char* name, int32 index, BString* text) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindPoint(const char* name, BPoint* point) const;
    status_t FindPoint(const char* name, int32 index, BPoint* point) const;
    status_t FindRect(const char* name, BRect* rect) const;
    status_t FindRect(const char* name, int32 index, BRect* rect) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    // The bytes stay valid while the message and the item exist. B_ANY_TYPE
    // matches a field of any type.
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;

    // The value, or the default when the item is missing or of another type.
    int32 GetInt32(const char* name, int32 defaultValue) const;
    bool GetBool(const char* name, bool defaultValue = false) const;
    const char* GetString(const char* name, const char* defaultValue = nullptr) const;

    // Replacing overwrites an existing item; the errors are those of Find.
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceString(const char* name, const char* text);
    status_t ReplaceString(const char* name, int32 index, const char* text);
    status_t ReplaceString(const char* name, const BString& text);
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplacePoint(const char* name, BPoint point);
    status_t ReplaceRect(const char* name, BRect rect);
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);

    // Whether the item exists with that type (B_ANY_TYPE: any type).
    bool HasData(const char* name, type_code type = B_ANY_TYPE, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasString(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasPoint(const char* name, int32 index = 0) const;
    bool HasRect(const char* name, int32 index = 0) const;
    bool HasRef(const char* name, int32 index = 0) const;

    status_t RemoveName(const char* name);
    status_t RemoveData(const char* name, int32 index = 0);
    status_t MakeEmpty();
    bool IsEmpty() const { return fields.empty(); }

    // Names of fields of a type (B_ANY_TYPE: all fields).
    int32 CountNames(type_code type) const;
    // The index-th field of a type, in the order added: its name (valid
    // while the field exists), type and item count. B_BAD_INDEX past the
    // last one.
    status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
                     int32* countFound = nullptr) const;
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;

    // The handler that replies go to; set when the message is posted with a
    // reply handler. SendReply posts a copy of the reply there.
    BMessenger ReturnAddress() const;
    status_t SendReply(BMessage* reply);
    status_t SendReply(uint32 command);
    void SetReturnAddress(const BMessenger& messenger);

    // Drop information: a message delivered as the end of a drag carries
    // the point of the drop (in screen coordinates) and the offset of the
    // pointer in the dragged image. The window that delivers a drop sets it.
    bool WasDropped() const { return dropped; }
    BPoint DropPoint(BPoint* offset = nullptr) const;
    void SetDropInfo(BPoint where, BPoint offset);

    // Writes the code and every field to standard output, for debugging.
    void PrintToStream() const;

private:
    struct Field
    {
        std::string name;
        type_code type = 0;
        bool fixedSize = true;
        // Items as bytes; strings include their terminating zero.
        std::vector<std::string> items;
    };

    Field* FindField(const char* name);
    const Field* FindField(const char* name) const;
    status_t Append(const char* name, type_code type, const void* data, size_t size,
                    bool fixedSize);
    status_t Item(const char* name, type_code type, int32 index, const std::string** item) const;
    status_t CopyOut(const char* name, type_code type, int32 index, void* out, size_t size) const;
    status_t Replace(const char* name, type_code type, int32 index, const void* data, size_t size);

    std::vector<Field> fields;
    std::unique_ptr<BMessenger> returnAddress;
    bool dropped = false;
    BPoint dropPoint;
    BPoint dropOffset;
};
