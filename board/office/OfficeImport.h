#pragma once
// The office import behind its progress dialog, with the server object
// made by `factory` (tests hand in their own; the program's comes from COM).
#include <string>

#include "board/model/BoardDocument.h"
#include "board/office/COfficeImportJob.h"

void ImportOfficeDocument(BoardDocument& document, const std::string& path,
                          COfficeImportJob::ServerFactory factory);
