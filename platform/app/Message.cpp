// Messages and their typed fields.
#include <Message.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <Messenger.h>

namespace {

// Stores a message's data as an ordered list of named fields, each with one type and a list of
// byte strings, one per item. The adding methods turn their value into bytes and hand them to
// Append, which finds or creates the field. The finding methods all end in Item, which checks
// name, type and index; those that return values of a set size go through CopyOut, which also
// checks the byte count. The replacing methods meet in Replace, which uses Item first and then
// overwrites the bytes. Text, data and names handed out as pointers lie inside the field list, so
// changing the message can end their life.
std::string StringBytes(const char* text)
{
    if (!text)
        text = "";
    // The extra byte is the terminating zero, so "abc" becomes 4 bytes and an empty text 1 byte.
    // Readers of the raw bytes therefore get a complete C string.
    return std::string(text, strlen(text) + 1);
}

// Prints the code as four characters, the highest byte first: 0x41424344 comes out as 'ABCD'.
void PrintCode(uint32 code)
{
    printf("'%c%c%c%c'", char(code >> 24), char(code >> 16), char(code >> 8), char(code));
}

} // namespace

// Defined here rather than in the header because the header only declares BMessenger, and the
// unique_ptr member needs the full type wherever it may have to destroy its object.
BMessage::BMessage() = default;

// In the initializer the outer name is the member and the inner one the parameter.
BMessage::BMessage(uint32 what) : what(what) {}

// Written by hand because a unique_ptr cannot be copied. The new message gets its own BMessenger,
// or none if the other has none, and its own copy of all field bytes.
BMessage::BMessage(const BMessage& other)
    : what(other.what), fields(other.fields),
      returnAddress(other.returnAddress ? std::make_unique<BMessenger>(*other.returnAddress)
                                        : nullptr),
      dropped(other.dropped), dropPoint(other.dropPoint), dropOffset(other.dropOffset)
{
}

BMessage& BMessage::operator=(const BMessage& other)
{
    if (this != &other) {
        what = other.what;
        fields = other.fields;
        // The message may already hold a return address; the assignment frees it, and also clears
        // it when the other message has none.
        returnAddress =
            other.returnAddress ? std::make_unique<BMessenger>(*other.returnAddress) : nullptr;
        dropped = other.dropped;
        dropPoint = other.dropPoint;
        dropOffset = other.dropOffset;
    }
    return *this;
}

BMessage::~BMessage() = default;

// Searches from the front and compares names by content, case included. The pointer leads into the
// field vector, so it must not be kept across adding or removing a field. A null name counts as
// not found.
BMessage::Field* BMessage::FindField(const char* name)
{
    if (!name)
        return nullptr;
    for (Field& field : fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

const BMessage::Field* BMessage::FindField(const char* name) const
{
    // Casting const away is harmless here, since the other overload only reads, and the result
    // becomes const again on return.
    return const_cast<BMessage*>(this)->FindField(name);
}

// The single way in for new items. A new name creates a field with the given type and size rule;
// for an existing field the rule set by the first add stays, and the fixedSize passed later is
// ignored.
status_t BMessage::Append(const char* name, type_code type, const void* data, size_t size,
                          bool fixedSize)
{
    // B_ANY_TYPE is refused because lookups use it to match any type, so it cannot be the type of
    // a stored field. Null data is accepted only with size 0, which gives an empty item.
    if (!name || !name[0] || (!data && size > 0) || type == B_ANY_TYPE)
        return B_BAD_VALUE;
    // The bytes are copied before the field list changes. Data may thus point into this very
    // message, where adding a field could move the storage it points to.
    std::string item(static_cast<const char*>(data), size);
    Field* field = FindField(name);
    if (!field) {
        fields.push_back(Field{name, type, fixedSize, {}});
        // The push may have moved the whole vector, so the pointer is taken from its new end.
        field = &fields.back();
    } else if (field->type != type) {
        return B_BAD_TYPE;
    } else if (field->fixedSize && !field->items.empty() && field->items[0].size() != size) {
        // The first item sets the size for the field: after a 4-byte item in a fixed-size field,
        // an 8-byte one is refused and the field stays as it was.
        return B_BAD_VALUE;
    }
    field->items.push_back(std::move(item));
    return B_OK;
}

// Checks in the order name, type, index, so a wrong type is reported even when the index is bad
// too. The output is set only on success and points to the stored item, not to a copy.
status_t BMessage::Item(const char* name, type_code type, int32 index,
                        const std::string** item) const
{
    const Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    // The sign is tested before the cast, because a negative index cast to size_t would become a
    // huge number.
    if (index < 0 || size_t(index) >= field->items.size())
        return B_BAD_INDEX;
    *item = &field->items[size_t(index)];
    return B_OK;
}

// Copies an item out only if it has exactly the size of the caller's value. On any error the
// output is untouched.
status_t BMessage::CopyOut(const char* name, type_code type, int32 index, void* out,
                           size_t size) const
{
    if (!out)
        return B_BAD_VALUE;
    const std::string* item;
    status_t status = Item(name, type, index, &item);
    if (status != B_OK)
        return status;
    // AddData and ReplaceData can store any number of bytes under any real type code, so a
    // matching type does not prove a matching size. Without this test the memcpy could read past
    // the item.
    if (item->size() != size)
        return B_BAD_DATA;
    memcpy(out, item->data(), size);
    return B_OK;
}

// Overwrites one item in place; it never creates a field or changes a field's type. With
// B_ANY_TYPE the field is matched whatever its type, and keeps it.
status_t BMessage::Replace(const char* name, type_code type, int32 index, const void* data,
                           size_t size)
{
    if (!data && size > 0)
        return B_BAD_VALUE;
    const std::string* found;
    status_t status = Item(name, type, index, &found);
    if (status != B_OK)
        return status;
    // Item hands out const access only, so the field is looked up again for writing. It cannot be
    // null here, as Item has just found it.
    Field* field = FindField(name);
    // A lone item may change its size even in a fixed-size field, since there is no other item it
    // must match. With two items of 4 bytes, replacing one by 8 bytes is refused.
    if (field->fixedSize && field->items.size() > 1 && size != found->size())
        return B_BAD_VALUE;
    field->items[size_t(index)].assign(static_cast<const char*>(data), size);
    return B_OK;
}

// Adding.

status_t BMessage::AddInt8(const char* name, int8 value)
{
    return Append(name, B_INT8_TYPE, &value, sizeof value, true);
}

status_t BMessage::AddInt16(const char* name, int16 value)
{
    return Append(name, B_INT16_TYPE, &value, sizeof value, true);
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
    return Append(name, B_INT32_TYPE, &value, sizeof value, true);
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
    return Append(name, B_INT64_TYPE, &value, sizeof value, true);
}

status_t BMessage::AddBool(const char* name, bool value)
{
    // A bool is stored as one byte, 0 or 1, whatever size the compiler gives the type. FindBool
    // and ReplaceBool use the same form.
    uint8 byte = value ? 1 : 0;
    return Append(name, B_BOOL_TYPE, &byte, 1, true);
}

status_t BMessage::AddFloat(const char* name, float value)
{
    return Append(name, B_FLOAT_TYPE, &value, sizeof value, true);
}

status_t BMessage::AddDouble(const char* name, double value)
{
    return Append(name, B_DOUBLE_TYPE, &value, sizeof value, true);
}

status_t BMessage::AddString(const char* name, const char* text)
{
    // Tested here because StringBytes would turn null into an empty text and the call would
    // succeed.
    if (!text)
        return B_BAD_VALUE;
    std::string bytes = StringBytes(text);
    // Not fixed in size, so one name can hold texts of different lengths.
    return Append(name, B_STRING_TYPE, bytes.data(), bytes.size(), false);
}

status_t BMessage::AddString(const char* name, const BString& text)
{
    return AddString(name, text.String());
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    // Stores the address itself, not what it points to. The message does not own the object, and a
    // copied message carries the same address.
    return Append(name, B_POINTER_TYPE, &pointer, sizeof pointer, true);
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
    // The coordinates are packed as x, y, the order in which FindPoint unpacks them.
    float values[2] = {point.x, point.y};
    return Append(name, B_POINT_TYPE, values, sizeof values, true);
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
    // The order left, top, right, bottom is shared with FindRect and ReplaceRect and must change
    // in all three together.
    float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return Append(name, B_RECT_TYPE, values, sizeof values, true);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    // Only the path is kept, in the same zero-terminated form as a string.
    std::string bytes = StringBytes(ref->path.c_str());
    return Append(name, B_REF_TYPE, bytes.data(), bytes.size(), false);
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32)
{
    // A negative count would turn into a huge size in the cast below.
    if (numBytes < 0)
        return B_BAD_VALUE;
    return Append(name, type, data, size_t(numBytes), isFixedSize);
}

// Finding.

status_t BMessage::FindInt8(const char* name, int8* value) const
{
    // The forms without an index read item 0, the first one added that is still there.
    return FindInt8(name, 0, value);
}

status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const
{
    // A null output is refused by CopyOut; sizeof looks only at the type and does not follow the
    // pointer.
    return CopyOut(name, B_INT8_TYPE, index, value, sizeof *value);
}

status_t BMessage::FindInt16(const char* name, int16* value) const
{
    return FindInt16(name, 0, value);
}

status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const
{
    return CopyOut(name, B_INT16_TYPE, index, value, sizeof *value);
}

status_t BMessage::FindInt32(const char* name, int32* value) const
{
    return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
    return CopyOut(name, B_INT32_TYPE, index, value, sizeof *value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const
{
    return FindInt64(name, 0, value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
    return CopyOut(name, B_INT64_TYPE, index, value, sizeof *value);
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
    return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    if (!value)
        return B_BAD_VALUE;
    // Read as a byte and then compared, so that a byte other than 0 or 1, stored through AddData,
    // still gives a proper bool: 2 reads as true.
    uint8 byte;
    status_t status = CopyOut(name, B_BOOL_TYPE, index, &byte, 1);
    if (status == B_OK)
        *value = byte != 0;
    return status;
}

status_t BMessage::FindFloat(const char* name, float* value) const
{
    return FindFloat(name, 0, value);
}

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
    return CopyOut(name, B_FLOAT_TYPE, index, value, sizeof *value);
}

status_t BMessage::FindDouble(const char* name, double* value) const
{
    return FindDouble(name, 0, value);
}

status_t BMessage::FindDouble(const char* name, int32 index, double* value) const
{
    return CopyOut(name, B_DOUBLE_TYPE, index, value, sizeof *value);
}

status_t BMessage::FindString(const char* name, const char** text) const
{
    return FindString(name, 0, text);
}

status_t BMessage::FindString(const char* name, int32 index, const char** text) const
{
    if (!text)
        return B_BAD_VALUE;
    const std::string* item;
    status_t status = Item(name, B_STRING_TYPE, index, &item);
    // Points into the message, and a C string reader stops at the first zero byte.
    if (status == B_OK)
        *text = item->c_str();
    return status;
}

status_t BMessage::FindString(const char* name, BString* text) const
{
    return FindString(name, 0, text);
}

status_t BMessage::FindString(const char* name, int32 index, BString* text) const
{
    if (!text)
        return B_BAD_VALUE;
    const char* found;
    status_t status = FindString(name, index, &found);
    if (status == B_OK)
        text->SetTo(found);
    return status;
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
    return FindPointer(name, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    return CopyOut(name, B_POINTER_TYPE, index, pointer, sizeof *pointer);
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
    return FindPoint(name, 0, point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
    if (!point)
        return B_BAD_VALUE;
    // Unpacked through a local array, so the caller's point keeps its value if the lookup fails.
    float values[2];
    status_t status = CopyOut(name, B_POINT_TYPE, index, values, sizeof values);
    if (status == B_OK)
        point->Set(values[0], values[1]);
    return status;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
    return FindRect(name, 0, rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
    if (!rect)
        return B_BAD_VALUE;
    float values[4];
    status_t status = CopyOut(name, B_RECT_TYPE, index, values, sizeof values);
    if (status == B_OK)
        rect->Set(values[0], values[1], values[2], values[3]);
    return status;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
    return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    if (!ref)
        return B_BAD_VALUE;
    const std::string* item;
    status_t status = Item(name, B_REF_TYPE, index, &item);
    // Going through c_str leaves out the stored terminating zero; assigning the item itself would
    // make it part of the path.
    if (status == B_OK)
        ref->path = item->c_str();
    return status;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
    return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
    // Both outputs are required, and they are set together or not at all.
    if (!data || !numBytes)
        return B_BAD_VALUE;
    const std::string* item;
    status_t status = Item(name, type, index, &item);
    // The count is that of the stored bytes, so a text "abc" added with AddString reports 4. The
    // type code is not returned; with B_ANY_TYPE a caller can ask GetInfo for it.
    if (status == B_OK) {
        *data = item->data();
        *numBytes = ssize_t(item->size());
    }
    return status;
}

int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
    // Left without a value on purpose: it is read only after the lookup has filled it.
    int32 value;
    return FindInt32(name, &value) == B_OK ? value : defaultValue;
}

bool BMessage::GetBool(const char* name, bool defaultValue) const
{
    bool value;
    return FindBool(name, &value) == B_OK ? value : defaultValue;
}

const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
    const char* value;
    // The result points either into the message or to the caller's default, so the caller must not
    // free it.
    return FindString(name, &value) == B_OK ? value : defaultValue;
}

// Replacing.

status_t BMessage::ReplaceInt8(const char* name, int8 value)
{
    // This form reaches only the first item; ReplaceData takes an index for types without an
    // indexed form.
    return Replace(name, B_INT8_TYPE, 0, &value, sizeof value);
}

status_t BMessage::ReplaceInt16(const char* name, int16 value)
{
    return Replace(name, B_INT16_TYPE, 0, &value, sizeof value);
}

status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
    return ReplaceInt32(name, 0, value);
}

status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
    return Replace(name, B_INT32_TYPE, index, &value, sizeof value);
}

status_t BMessage::ReplaceInt64(const char* name, int64 value)
{
    return Replace(name, B_INT64_TYPE, 0, &value, sizeof value);
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
    return ReplaceBool(name, 0, value);
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
    uint8 byte = value ? 1 : 0;
    return Replace(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::ReplaceFloat(const char* name, float value)
{
    return Replace(name, B_FLOAT_TYPE, 0, &value, sizeof value);
}

status_t BMessage::ReplaceDouble(const char* name, double value)
{
    return Replace(name, B_DOUBLE_TYPE, 0, &value, sizeof value);
}

status_t BMessage::ReplaceString(const char* name, const char* text)
{
    return ReplaceString(name, 0, text);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* text)
{
    if (!text)
        return B_BAD_VALUE;
    std::string bytes = StringBytes(text);
    // The new text may be longer or shorter, because fields made by AddString are not fixed in
    // size.
    return Replace(name, B_STRING_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceString(const char* name, const BString& text)
{
    return ReplaceString(name, 0, text.String());
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
    // As in AddPointer, the address is the data; whatever the old address pointed to is not freed.
    return Replace(name, B_POINTER_TYPE, 0, &pointer, sizeof pointer);
}

status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
    float values[2] = {point.x, point.y};
    return Replace(name, B_POINT_TYPE, 0, values, sizeof values);
}

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
    float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return Replace(name, B_RECT_TYPE, 0, values, sizeof values);
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    std::string bytes = StringBytes(ref->path.c_str());
    return Replace(name, B_REF_TYPE, 0, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
    if (numBytes < 0)
        return B_BAD_VALUE;
    return Replace(name, type, index, data, size_t(numBytes));
}

// Questions and removal.

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    const std::string* item;
    // Only the status matters. A null name, a negative index or one past the end simply gives
    // false.
    return Item(name, type, index, &item) == B_OK;
}

bool BMessage::HasInt32(const char* name, int32 index) const
{
    return HasData(name, B_INT32_TYPE, index);
}

bool BMessage::HasBool(const char* name, int32 index) const
{
    return HasData(name, B_BOOL_TYPE, index);
}

bool BMessage::HasString(const char* name, int32 index) const
{
    return HasData(name, B_STRING_TYPE, index);
}

bool BMessage::HasPointer(const char* name, int32 index) const
{
    return HasData(name, B_POINTER_TYPE, index);
}

bool BMessage::HasPoint(const char* name, int32 index) const
{
    return HasData(name, B_POINT_TYPE, index);
}

bool BMessage::HasRect(const char* name, int32 index) const
{
    return HasData(name, B_RECT_TYPE, index);
}

bool BMessage::HasRef(const char* name, int32 index) const
{
    return HasData(name, B_REF_TYPE, index);
}

status_t BMessage::RemoveName(const char* name)
{
    Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    // The distance from the start of the vector turns the pointer into a position. Later fields
    // move up one place, which keeps their order but changes their index in GetInfo.
    fields.erase(fields.begin() + (field - fields.data()));
    return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
    Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (index < 0 || size_t(index) >= field->items.size())
        return B_BAD_INDEX;
    field->items.erase(field->items.begin() + index);
    // The field goes with its last item, so no empty field is left behind and the name can be used
    // again with another type. Removing an earlier item shifts the later ones down by one index.
    if (field->items.empty())
        return RemoveName(name);
    return B_OK;
}

status_t BMessage::MakeEmpty()
{
    // Clears the fields only; the code, the return address and the drop information stay.
    fields.clear();
    return B_OK;
}

// Counts fields, not items: one name holding five int32 items counts once.
int32 BMessage::CountNames(type_code type) const
{
    int32 count = 0;
    for (const Field& field : fields) {
        if (type == B_ANY_TYPE || field.type == type)
            count++;
    }
    return count;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
    if (index < 0)
        return B_BAD_INDEX;
    for (const Field& field : fields) {
        if (type != B_ANY_TYPE && field.type != type)
            continue;
        // The index counts down over matching fields only. With int32, string and int32 fields,
        // asking for int32 at index 1 uses up the first, skips the string and returns the third.
        if (index-- > 0)
            continue;
        // Each output is optional and may be null.
        if (nameFound)
            *nameFound = field.name.c_str();
        if (typeFound)
            *typeFound = field.type;
        if (countFound)
            *countFound = int32(field.items.size());
        return B_OK;
    }
    // Tells two failures apart: B_BAD_TYPE if no field has the type, B_BAD_INDEX if some do but
    // too few. An empty message asked for B_ANY_TYPE gives B_BAD_INDEX.
    return type == B_ANY_TYPE || CountNames(type) > 0 ? B_BAD_INDEX : B_BAD_TYPE;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
    const Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (typeFound)
        *typeFound = field->type;
    if (countFound)
        *countFound = int32(field->items.size());
    return B_OK;
}

// Differs from the overload above only in its last output, whose pointer type selects whether the
// item count or the size rule is reported.
status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
    const Field* field = FindField(name);
    if (!field)
        return B_NAME_NOT_FOUND;
    if (typeFound)
        *typeFound = field->type;
    if (fixedSize)
        *fixedSize = field->fixedSize;
    return B_OK;
}

// Replies and drops.

BMessenger BMessage::ReturnAddress() const
{
    // Without a return address the caller gets a default-built messenger, not an error.
    return returnAddress ? *returnAddress : BMessenger();
}

void BMessage::SetReturnAddress(const BMessenger& messenger)
{
    returnAddress = std::make_unique<BMessenger>(messenger);
}

status_t BMessage::SendReply(BMessage* reply)
{
    if (!reply)
        return B_BAD_VALUE;
    // The null test comes first, as a message that was never given a return address has no
    // messenger to ask.
    if (!returnAddress || !returnAddress->IsValid())
        return B_BAD_REPLY;
    return returnAddress->SendMessage(reply);
}

status_t BMessage::SendReply(uint32 command)
{
    // A reply made of the code alone, with no fields; it lives only for this call.
    BMessage reply(command);
    return SendReply(&reply);
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
    // The offset is optional. Before SetDropInfo both points hold their default values, so
    // WasDropped tells whether they mean anything.
    if (offset)
        *offset = dropOffset;
    return dropPoint;
}

void BMessage::SetDropInfo(BPoint where, BPoint offset)
{
    dropped = true;
    dropPoint = where;
    dropOffset = offset;
}

void BMessage::PrintToStream() const
{
    printf("BMessage(");
    PrintCode(what);
    printf(") {\n");
    for (const Field& field : fields) {
        for (size_t i = 0; i < field.items.size(); i++) {
            const std::string& item = field.items[i];
            printf("        %s[%zu], type = ", field.name.c_str(), i);
            PrintCode(field.type);
            // The size is tested too, since AddData can store an int32 field with items of another
            // length; those are printed as a byte count.
            if (field.type == B_INT32_TYPE && item.size() == 4) {
                int32 value;
                // Copied out because the bytes of a string need not be aligned for an int32.
                memcpy(&value, item.data(), 4);
                printf(", %" PRId32 "\n", value);
            } else if (field.type == B_STRING_TYPE || field.type == B_REF_TYPE) {
                printf(", \"%s\"\n", item.c_str());
            } else {
                printf(", %zu bytes\n", item.size());
            }
        }
    }
    printf("}\n");
}
