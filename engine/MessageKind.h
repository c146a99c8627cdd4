#pragma once

// The kind of a message box the engine asks for; any other value is shown as Information.
enum class MessageKind { Information = 0, Warning = 1, Error = 2, Question = 3 };

// The button that closed a message box.
enum class MessageButton { None = 0, Ok = 1, Yes = 6, No = 7 };
