#pragma once
// Registration of the record types that parameter values may hold, with their stream
// operators under the "Variant_" alias names.

// Idempotent and cheap after the first call; the record stream runs it on every call.
void registerParamRecordMetaTypes();

// Metatype ids, looked up once.
int sequenceTemplateTypeId();
int machineModelPartTypeId();
int parseListTypeId();
int paramItemStructTypeId();

// The value types that stored parameter data may hold: the plain types, text, lists of them
// and the three record types. A file naming any other type is refused by the readers, since
// some Qt types do not survive a hostile element count.
bool isStoredBuiltinType(int typeId);
bool isStoredRecordType(int typeId);
