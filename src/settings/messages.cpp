/*
 * Holds the 115 message pairs in one fixed array and looks texts up by their 1-based number.
 * MessagePair checks the number, MessageText picks the language with a checked index, and Msg
 * supplies the current LanguageIndex. PageNameMsg and PageChartTitleMsg map a page number onto the
 * alternating name and "name, ms" pairs. The static_assert ties the last TMsg value to
 * kMessagePairCount, so adding a pair without its enum name fails to compile.
 */
#include "messages.h"

#include <stdexcept>
#include <string>

#include "language.h"

namespace tv {
namespace {

// Some Russian texts deliberately hold Latin letters (pairs 48-50 "c", 90 "C", 99 "O", 82 "ms"):
// they are kept byte for byte, as users and saved clipboard texts know them.
// clang-format off
constexpr std::array<TMessagePair, kMessagePairCount> kPairs{{
    /*   1 */ {"https://wiki.game.invalid/ru/Игровые_кластеры", "https://wiki.game.invalid/en/Servers"},
    /*   2 */ {"https://wiki.game.invalid/ru/%D0%98%D0%B3%D1%80%D0%BE%D0%B2%D1%8B%D0%B5_"
               "%D0%BA%D0%BB%D0%B0%D1%81%D1%82%D0%B5%D1%80%D1%8B",
               "https://wiki.game.invalid/en/Servers"},
    /*   3 */ {"Загрузка данных...", "Data loading..."},
    /*   4 */ {"100 мс\r\n200 мс\r\n300 мс\r\n400 мс\r\n500 мс\r\n600 мс\r\n700 мс\r\n800 мс\r\n"
               "900 мс\r\n1 сек\r\n2 сек\r\n3 сек\r\n5 сек\r\n10 сек",
               "100 ms\r\n200 ms\r\n300 ms\r\n400 ms\r\n500 ms\r\n600 ms\r\n700 ms\r\n800 ms\r\n"
               "900 ms\r\n1 sec\r\n2 sec\r\n3 sec\r\n5 sec\r\n10 sec"},
    /*   5 */ {"Режим тестирования", "Debug mode"},
    /*   6 */ {"Интервал: ", "Interval: "},
    /*   7 */ {"Пинговать", "Ping"},
    /*   8 */ {"Остановить", "Stop"},
    /*   9 */ {"Общий график", "Overall Graph"},
    /*  10 */ {"Общий график, мс", "Overall Graph, ms"},
    /*  11 */ {"График №1", "Graph #1"},
    /*  12 */ {"График №1, мс", "Graph #1, ms"},
    /*  13 */ {"График №2", "Graph #2"},
    /*  14 */ {"График №2, мс", "Graph #2, ms"},
    /*  15 */ {"График №3", "Graph #3"},
    /*  16 */ {"График №3, мс", "Graph #3, ms"},
    /*  17 */ {"График №4", "Graph #4"},
    /*  18 */ {"График №4, мс", "Graph #4, ms"},
    /*  19 */ {"График №5", "Graph #5"},
    /*  20 */ {"График №5, мс", "Graph #5, ms"},
    /*  21 */ {"Настройки", "Options"},
    /*  22 */ {"Пинговать при запуске", "Ping at startup"},
    /*  23 */ {"Вести лог", "Log record"},
    /*  24 */ {"Кликните дважды по записи чтобы открыть папку с файлом",
               "Double click on the item to open the folder with the file"},
    /*  25 */ {"Интерфейс: ", "Interface: "},
    /*  26 */ {" Шрифт графиков: ", " Graph font: "},
    /*  27 */ {"Название шрифта: ", "Font face: "},
    /*  28 */ {"Размер: ", "Size: "},
    /*  29 */ {"Плоттер", "Plotter"},
    /*  30 */ {"Лог-файл", "Log-file"},
    /*  31 */ {"Параметр", "Parameter"},
    /*  32 */ {"Значение", "Value"},
    /*  33 */ {"О программе", "About"},
    /*  34 */ {"Проверять обновления", "Check for updates"},
    /*  35 */ {"Передавать статистику", "Send statistics"},
    /*  36 */ {"Получать данные об онлайне игроков", "Receive data about online players"},
    /*  37 */ {"Запросы: ", "Requests: "},
    /*  38 */ {"Ошибки: ", "Errors: "},
    /*  39 */ {"Версия: ", "Version: "},
    /*  40 */ {"Сайт: ", "Site: "},
    /*  41 */ {"Кластеры: ", "Clusters: "},
    /*  42 */ {"Репо: ", "Repo: "},
    /*  43 */ {"Ось пинга", "Ping-axis"},
    /*  44 */ {"Автомасштаб", "Autoscale"},
    /*  45 */ {"Фиксированный", "Fixed"},
    /*  46 */ {"Настройки", "Settings"},
    /*  47 */ {"Ось времени", "Time-axis"},
    /*  48 */ {"15 cекунд", "15 seconds"},
    /*  49 */ {"30 cекунд", "30 seconds"},
    /*  50 */ {"60 cекунд", "60 seconds"},
    /*  51 */ {"2 минуты", "2 minutes"},
    /*  52 */ {"5 минут", "5 minutes"},
    /*  53 */ {"30 минут", "30 minutes"},
    /*  54 */ {"1 час", "1 hour"},
    /*  55 */ {"2 часа", "2 hours"},
    /*  56 */ {"6 часов", "6 hours"},
    /*  57 */ {"12 часов", "12 hours"},
    /*  58 */ {"Другое", "Other"},
    /*  59 */ {"Настройки", "Settings"},
    /*  60 */ {"Копировать статистику", "Copy statistics"},
    /*  61 */ {"Копировать", "Copy"},
    /*  62 */ {"Скопировать всё", "Copy all"},
    /*  63 */ {"Копировать", "Copy"},
    /*  64 */ {"Удалить всё", "Delete all"},
    /*  65 */ {"Сделать скриншот", "Take a screenshot"},
    /*  66 */ {"Обнулить всю статистику", "Reset all statistics"},
    /*  67 */ {"Скопировать статистику кластера", "Copy claster statistics"},
    /*  68 */ {"Обнулить статистику кластера", "Reset claster statistics"},
    /*  69 */ {"Подписи", "Texts"},
    /*  70 */ {"Цвета", "Colors"},
    /*  71 */ {"Подложка одним цветом...", "Background with single color..."},
    /*  72 */ {"Цвет легенды...", "Legend color..."},
    /*  73 */ {"Цвет подложки слева...", "Background color on left..."},
    /*  74 */ {"Цвет подложки справа...", "Background color on right..."},
    /*  75 */ {"Вернуть по умолчанию", "Return by default"},
    /*  76 */ {"Показывать легенду", "Show legend"},
    /*  77 */ {"Показывать отметки", "Show labels"},
    /*  78 */ {"Копировать данные", "Copy data"},
    /*  79 */ {"Оценка среднего пинга, осталось замеров: ", "Average ping estimate, measurements left: "},
    /*  80 */ {"Онлайн", "Online"},
    /*  81 */ {"Онлайн игроков", "Online players"},
    /*  82 */ {"Средний, ms", "Average, ms"},
    /*  83 */ {"Равномерность", "Uniformity"},
    /*  84 */ {"Равномерность %", "Uniformity %"},
    /*  85 */ {"Плотность", "Density"},
    /*  86 */ {"Плотность %", "Density %"},
    /*  87 */ {"Выбрать все", "Select all"},
    /*  88 */ {"Снять все", "Deselect all"},
    /*  89 */ {"Развернуть список", "Expand list"},
    /*  90 */ {"Cвернуть список", "Collapse list"},
    /*  91 */ {"Трассировка маршрута", "Route tracing"},
    /*  92 */ {"Запрашивать DNS", "Request DNS"},
    /*  93 */ {"Поиск новой версии на сайте...", "Search for a new version on the site..."},
    /*  94 */ {"Ось времени", "Time-axis"},
    /*  95 */ {"Интервал: ", "Interval: "},
    /*  96 */ {"сек\r\nмин\r\nчас", "sec\r\nmin\r\nhour"},
    /*  97 */ {"Ось пинга", "Ping-axis"},
    /*  98 */ {"Макс. предел оси: ", "Max axis limit: "},
    /*  99 */ {"OК", "OK"},
    /* 100 */ {"Отмена", "Cancel"},
    /* 101 */ {"Применить", "Apply"},
    /* 102 */ {"Время ожидания ответа на запрос пинга до сервера игры (по умолчанию 1500 ms)",
               "Timeout for a response to a ping request to the game server (default is 1500 ms)"},
    /* 103 */ {"Максимальное число переходов между узлами сети при запросе пинга до сервера игры "
               "(по умолчанию 64)",
               "Maximum number of transitions between network nodes when requesting a ping to the "
               "game server (default is 64)"},
    /* 104 */ {"Количество замеров для вычисления среднего сглаженного пинга (по умолчанию 20 значений)",
               "Number of measurements to calculate the average smoothed ping to the server "
               "(20 by default)"},
    /* 105 */ {"Время ожидания ответа от узла сети при трассировке канала до сервера игры "
               "(по умолчанию 1500 ms)",
               "Waiting time for a response from the network node when tracing the channel to the "
               "game server (default is 1500 ms)"},
    /* 106 */ {"Максимальное число переходов между узлами сети при трассировке канала до сервера "
               "игры (по умолчанию 64)",
               "Maximum number of transitions between network nodes when tracing the channel to the "
               "game server (default is 64)"},
    /* 107 */ {"Число попыток получить ответ от одного узла при трассировке канала до сервера игры "
               "(по умолчанию 3)",
               "Number of attempts to get a response from one node when tracing a channel to the "
               "game server (3 by default)"},
    /* 108 */ {"Максимальное число неотвечающих подряд узлов, при котором трассировка "
               "останавливается (по умолчанию 3)",
               "Maximum number of non-responding successively nodes at which the trace stops "
               "(3 by default)"},
    /* 109 */ {"Количество игроков на сервере игры", "Number of players on the game server"},
    /* 110 */ {"Средний сглаженный пинг до сервера", "Average smoothed ping to the server"},
    /* 111 */ {"Равномерность показывает какой процент составляет минимальный пинг от максимального",
               "Uniformity shows what percentage is the minimum ping of the maximum"},
    /* 112 */ {"Плотность показывает какой процент данных передается с малым пингом",
               "Density shows what percentage of data is transmitted with the low ping"},
    /* 113 */ {"Основные параметры:\r\n"
               "1. Средний сглаженный пинг до сервера\r\n"
               "2. Равномерность передачи данных (показывает какой процент составляет минимальный "
               "пинг от максимального)\r\n"
               "3. Плотность передачи данных (показывает какой процент данных передается с малым "
               "пингом)\r\n"
               "4. Онлайн игроков на сервере игры",
               "Basic parameters:\r\n"
               "1. Average smoothed ping to the server\r\n"
               "2. Uniformity of data transmission (shows what percentage is the minimum ping of "
               "the maximum)\r\n"
               "3. Density of data transmission (shows what percentage of data is transmitted with "
               "the low ping)\r\n"
               "4. Online players on the game server"},
    /* 114 */ {"Не удалось прочитать файл \"Tarvelin.json\". Он либо поврежден, либо устарел или "
               "записан с ошибкой. Будут загружены настройки по умолчанию.\r\n\r\nОшибка: ",
               "Unable to read the entire file \"Tarvelin.json\". This file is either damaged or "
               "outdated and written with an error. Will be loaded default settings.\r\n\r\n"
               "Error: "},
    /* 115 */ {"Найден новый список кластеров, отображаемых по умолчанию. Обновить настройки программы?",
               "Found a new list of default clusters. Update program settings?"},
}};
// clang-format on

static_assert(static_cast<int>(TMsg::NewClusterList) == kMessagePairCount);

}  // namespace

// Numbers are 1-based: pair 1 is kPairs[0] and pair 115 is kPairs[114]. Pair 0 or 116 throws
// instead of returning a neighbouring text.
const TMessagePair& MessagePair(int pair) {
  if (pair < 1 || pair > kMessagePairCount) {
    throw std::out_of_range("message pair " + std::to_string(pair) + " does not exist");
  }
  return kPairs[static_cast<size_t>(pair - 1)];
}

// std::array::at throws std::out_of_range for a language index of 2 or more.
std::string_view MessageText(int pair, unsigned languageIndex) { return MessagePair(pair).at(languageIndex); }

// The language is loaded once per call, so two Msg calls made across a language switch may return
// texts in different languages.
std::string_view Msg(int pair) { return MessageText(pair, LanguageIndex.load()); }

TMsg PageNameMsg(int page) {
  if (page < 0 || page > 5) throw std::out_of_range("page " + std::to_string(page) + " does not exist");
  // Page 0 is pair 9. Page k is 11 + 2(k-1), skipping each "ms" pair: page 1 gives 11, page 5
  // gives 19.
  return page == 0 ? TMsg::OverallGraph : static_cast<TMsg>(static_cast<int>(TMsg::Graph1) + 2 * (page - 1));
}

// The chart title is the pair after the page name: page 0 gives 10, page 3 gives 16. The range
// check comes from PageNameMsg.
TMsg PageChartTitleMsg(int page) { return static_cast<TMsg>(static_cast<int>(PageNameMsg(page)) + 1); }

}  // namespace tv
