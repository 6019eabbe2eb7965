// Writes the sample city's gazetteer (streets.txt and links.txt, Windows-1251, LF line ends).
// Everything comes from a fixed-seed generator of our own, so the output is the same on every
// machine and with every Qt version.

#include "cellload.h"
#include "citylayout.h"
#include "cp1251.h"
#include "random.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

using namespace CityLayout;

namespace {

// Exact targets, not estimates: chooseStreets fills the index to StreetCount, balanceLinkCounts
// tunes the links to LinkCount, and writeIndex refuses to write anything when either number of
// lines differs.
constexpr int StreetCount = SampleMap::StreetCount;
constexpr int LinkCount = SampleMap::LinkCount;
// Streets that take the name of another one. chooseStreets leaves this many places free while it
// collects distinct names, then fills them with copies of plain streets.
constexpr int RepeatedNames = 18;
// The link count chooseStreets gives the embankment. It must equal the number of cells in
// EmbankmentPath, because balanceLinkCounts adds up this figure while writeIndex writes one line
// per cell of the path.
constexpr int LongestStreet = 22;
constexpr int LongestOtherStreet = 15;

// The values serve as array indexes in Adjective::form() and ordinal(), so their order must match
// the order of the endings there: masculine, feminine, neuter.
enum class Gender { Masculine, Feminine, Neuter };

struct Kind
{
    // Goes at the end of a name after a blank and must contain no blank itself, because kindOf()
    // takes it back as the last word. drawLinkCount, balanceLinkCounts and chooseStreets compare
    // that word with literals such as "ул.", which have to change together with this text.
    const char16_t *abbreviation;
    Gender gender;
};

const Kind Street{u"ул.", Gender::Feminine};
const Kind Lane{u"пер.", Gender::Masculine};
const Kind Avenue{u"пр.", Gender::Masculine};
const Kind Square{u"пл.", Gender::Feminine};
const Kind Boulevard{u"б-р", Gender::Masculine};
const Kind Embankment{u"наб.", Gender::Feminine};
const Kind Highway{u"ш.", Gender::Neuter};
const Kind DeadEnd{u"туп.", Gender::Masculine};
const Kind Passage{u"пр-д", Gender::Masculine};
const Kind Rise{u"взд.", Gender::Masculine};
const Kind Alley{u"ал.", Gender::Feminine};

/// An adjective stem with its endings for the three genders.
struct Adjective
{
    QString stem;
    // Indexed by Gender. With the stem "Садов" and the endings ый, ая, ое, the feminine form is
    // "Садовая".
    const char16_t *endings[3];
    QString form(Gender g) const { return stem + QString::fromUtf16(endings[int(g)]); }
};

// Stems grouped by declension: -ый/-ая/-ое, -ой/-ая/-ое, -ий/-яя/-ее, -ий/-ая/-ое, -ий/-ая/-ее.
const char16_t *const HardStems =
    u"Садов Цветочн Яблонев Вишнёв Сиренев Берёзов Кленов Липов Дубов Ясенев Соснов Елов Кедров "
    u"Рябинов Калинов Малинов Смородинов Орехов Ягодн Хвойн Тенист Солнечн Светл Ясн Красн Бел "
    u"Чёрн Зелён Жёлт Серебрян Медн Железн Каменн Кирпичн Стекольн Гончарн Кузнечн Слесарн Токарн "
    u"Литейн Мельничн Хлебн Молочн Рыбн Торгов Рыночн Базарн Ярмарочн Гостин Почтов Телеграфн "
    u"Вокзальн Станционн Паровозн Трамвайн Автобусн Паромн Портов Корабельн Якорн Маячн Фабричн "
    u"Промышленн Индустриальн Электронн Радиальн Длинн Нагорн Подгорн Загородн Пригородн Окраинн "
    u"Центральн Главн Пограничн Таможенн Острожн Песчан Глинян Болотн Озёрн Родников Прудов "
    u"Кооперативн Колхозн Совхозн Трудов Ударн Спортивн Стадионн Школьн Театральн Музейн "
    u"Библиотечн Больничн Госпитальн Аптечн Парков Бульварн Соборн Церковн Ремесленн Дворцов "
    u"Табачн Кожевенн Суконн Прядильн Шёлков Овражн Холмист Курганн Звёздн Лунн Радужн Грозов "
    u"Снежн Морозн Тёпл Мирн Дружн Весёл Уютн Просторн Живописн Лазурн Изумрудн Янтарн Малахитов "
    u"Гранитн Мраморн Лебедин Соловьин Журавлин Соколин Орлин Голубин Лосин Бобров Пчелин Пасечн "
    u"Конн Жасминн Розов Ромашков Васильков Тюльпанн Ландышев Маков Подсолнечн Ржан Пшеничн Овсян "
    u"Хмелев Мятн Полынн Камышов Тростников Ивов Тополин Осинов Ольхов Каштанов Акациев Абрикосов "
    u"Грушев Сливов Виноградн Северн Южн Восточн Западн Полярн Заречн Приречн Набережн Подлесн "
    u"Залесн Привокзальн Нов Стар Молодёжн Революционн Интернациональн Профсоюзн Вагонн "
    u"Локомотивн Рельсов Шпальн Сигнальн Стрелочн Угольн Рудн Газов Лесопильн Мебельн Обувн Швейн "
    u"Трикотажн Текстильн Машиностроительн Авиационн Моторн Тракторн Комбайнов Инструментальн "
    u"Кабельн Цементн Известков Карьерн Асфальтов Бетонн Строительн Монтажн Кровельн Плотничн "
    u"Столярн Малярн Водопроводн Водонапорн Канальн Шлюзов Плотинн Лодочн Парусн Ледов Хоккейн "
    u"Лыжн Скаков Манежн Цирков Эстрадн Концертн Оперн Художественн Выставочн Книжн Газетн "
    u"Журнальн Печатн Бумажн Казарменн Лагерн Полков Батарейн Пушечн Оружейн Саперн Инженерн "
    u"Гарнизонн Экипажн Поперечн Продольн Скотопрогонн Конюшенн Хлопков Льнопрядильн Сенокосн "
    u"Покосн Пахотн Пастбищн Огородн Тепличн Оранжерейн Питомников Заповедн Охотн Ракетн "
    u"Спутников Туманн Росист Рассветн Закатн Полуденн Дачн Курортн Санаторн Отрадн Благодатн "
    u"Привольн Раздольн Хлебородн Урожайн Изобильн Плодородн Прохладн Кругл Крестов Обходн Сквозн "
    u"Тупиков Извилист Ровн Обрывист Каменист Кремнист Мшист Родн Лучев Таёжн Дозорн Рубежн "
    u"Сахарн Медов Чайн Винн";

// The blank at the end of a literal separates its last stem from the first one of the next
// literal; without it the two would join into one word. A stem may stand in two lists: "Сквозн" is
// also among the hard stems and gives "Сквозная ул." both times, and chooseStreets keeps a name
// only once.
const char16_t *const StressedStems =
    u"Лесн Речн Полев Лугов Степн Морск Заводск Крепостн Землян Мостов Берегов Боков Кольцев "
    u"Окружн Объездн Прям Крут Путев Нефтян Мелов Бегов Порохов Солян Льнян Торфян Мясн Стальн "
    u"Сторожев Делов Голуб Золот Углов Запасн Водян Травян Цветн Пивн Овощн Мучн Сенн Кормов "
    u"Донск Тверск Городск Ямск Слюдян Сквозн Подъездн Постов Ледян Смолян Крупян Дрожжев";

const char16_t *const SoftStems =
    u"Верхн Нижн Средн Дальн Ближн Крайн Летн Зимн Весенн Осенн Утренн Вечерн Син Вешн Внутренн "
    u"Внешн";

const char16_t *const VelarStems =
    u"Широк Высок Глубок Коротк Узк Тих Полог Московск Ленинградск Киевск Минск Казанск Рязанск "
    u"Тульск Калужск Смоленск Псковск Новгородск Ярославск Владимирск Костромск Вологодск "
    u"Архангельск Мурманск Пермск Уральск Волжск Днепровск Окск Камск Невск Сибирск Алтайск "
    u"Кавказск Крымск Карельск Балтийск Черноморск Азовск Астраханск Саратовск Самарск Пензенск "
    u"Тамбовск Воронежск Курск Орловск Брянск Липецк Белгородск Ставропольск Кубанск Терск Уфимск "
    u"Оренбургск Челябинск Омск Томск Иркутск Читинск Якутск Амурск Хабаровск Приморск Пушкинск "
    u"Гоголевск Лермонтовск Некрасовск Тургеневск Толстовск Горьковск Кутузовск Суворовск "
    u"Ломоносовск Советск Комсомольск Пионерск Красноармейск Краснофлотск Пролетарск Октябрьск "
    u"Первомайск Коммунистическ Социалистическ Демократическ Стахановск Олимпийск Студенческ "
    u"Университетск Институтск Академическ Монастырск Троицк Покровск Преображенск Успенск "
    u"Никольск Рождественск Воскресенск Благовещенск Богородск Спасск Ильинск Петровск Дмитровск "
    u"Сергиевск Введенск Знаменск Дворянск Купеческ Мещанск Губернаторск Сенатск Ткацк Рыбацк "
    u"Стрелецк Пушкарск Кузнецк Гусарск Солдатск Офицерск Артиллерийск Кавалерийск Гвардейск "
    u"Кадетск Юнкерск Типографск Кремлёвск Посадск Слободск Деревенск Сельск Хуторск Новослободск "
    u"Старослободск Красносельск Кировск Калининск Фрунзенск Свердловск Чапаевск Деповск Химическ "
    u"Механическ Лесозаводск Почтамтск Звенигородск Можайск Коломенск Серпуховск Каширск "
    u"Егорьевск Клинск Боровск Глинск Рузск Волоколамск Тихвинск Ладожск Онежск Беломорск Двинск "
    u"Печорск Енисейск Иртышск Обск Ангарск Байкальск Полтавск Одесск Харьковск Черниговск "
    u"Волынск Подольск Литовск Латвийск Эстонск Грузинск Армянск Азербайджанск Узбекск Казахск "
    u"Киргизск Таджикск Туркменск Молдавск Белорусск Украинск Башкирск Татарск Чувашск Мордовск "
    u"Удмуртск Марийск Бурятск Калмыцк Дагестанск Осетинск Кабардинск Чеченск Ингушск Адыгейск "
    u"Космическ Туристск";

const char16_t *const SibilantStems = u"Рабоч Свеж Горяч Охотнич Дремуч Певуч Колюч Зыбуч Цветущ";

// Names in the genitive that keep their form whatever the kind of street.
const char16_t *const GenitiveNames =
    u"Пушкина;Лермонтова;Гоголя;Толстого;Чехова;Тургенева;Некрасова;Крылова;Грибоедова;"
    u"Достоевского;Горького;Маяковского;Есенина;Блока;Кольцова;Никитина;Бунина;Куприна;Короленко;"
    u"Гончарова;Островского;Салтыкова-Щедрина;Белинского;Герцена;Огарёва;Чернышевского;"
    u"Добролюбова;Писарева;Радищева;Державина;Жуковского;Батюшкова;Тютчева;Фета;Майкова;Плещеева;"
    u"Полонского;Шевченко;Франко;Руставели;Навои;Низами;Абая;Джамбула;Райниса;Янки Купалы;"
    u"Якуба Коласа;Ломоносова;Менделеева;Павлова;Мечникова;Сеченова;Пирогова;Боткина;Лобачевского;"
    u"Ковалевской;Циолковского;Королёва;Курчатова;Вавилова;Тимирязева;Мичурина;Докучаева;Попова;"
    u"Яблочкова;Лодыгина;Ползунова;Кулибина;Черепановых;Чаплыгина;Туполева;Ильюшина;Можайского;"
    u"Столетова;Лебедева;Бутлерова;Зинина;Склифосовского;Бехтерева;Филатова;Бурденко;Вернадского;"
    u"Ферсмана;Обручева;Пржевальского;Миклухо-Маклая;Семёнова-Тян-Шанского;Беринга;Крузенштерна;"
    u"Лисянского;Беллинсгаузена;Лазарева;Седова;Папанина;Шмидта;Дежнёва;Хабарова;Ермака;Суворова;"
    u"Кутузова;Багратиона;Нахимова;Ушакова;Макарова;Жукова;Рокоссовского;Конева;Чапаева;Щорса;"
    u"Котовского;Будённого;Фрунзе;Ленина;Кирова;Калинина;Дзержинского;Свердлова;Урицкого;"
    u"Володарского;Луначарского;Крупской;Розы Люксембург;Карла Маркса;Энгельса;Карла Либкнехта;"
    u"Клары Цеткин;Глинки;Чайковского;Мусоргского;Римского-Корсакова;Рахманинова;Бородина;"
    u"Даргомыжского;Шаляпина;Репина;Сурикова;Васнецова;Левитана;Шишкина;Айвазовского;Крамского;"
    u"Перова;Саврасова;Врубеля;Серова;Кустодиева;Станиславского;Щепкина;Мочалова;Ермоловой;"
    u"Волкова;Комиссаржевской;Гагарина;Титова;Терешковой;Гастелло;Матросова;Космодемьянской;"
    u"Талалихина;Покрышкина;Кожедуба;Маресьева;Чкалова;Громова;Водопьянова;Расковой;Гризодубовой;"
    u"Осипенко;Стаханова;Лизы Чайкиной;Олега Кошевого;Ульяны Громовой;Мира;Победы;Свободы;Дружбы;"
    u"Труда;Революции;Октября;Коммуны;Республики;Конституции;Строителей;Энтузиастов;Космонавтов;"
    u"Металлургов;Шахтёров;Машиностроителей;Геологов;Нефтяников;Энергетиков;Железнодорожников;"
    u"Связистов;Танкистов;Лётчиков;Моряков;Пограничников;Партизан;Декабристов;Комсомольцев;Героев;"
    u"Ветеранов;Победителей;Рыбаков;Охотников;Лесников;Садоводов;Текстильщиков;Ткачей;Плотников;"
    u"Каменщиков;Печатников;Медиков;Учителей;Студентов;Физкультурников;Спортсменов;Водников;"
    u"Речников;Авиаторов;Полярников;Челюскинцев;Папанинцев;Гвардейцев;Добровольцев;Ополченцев;"
    u"Молодогвардейцев;Маршала Жукова;Маршала Конева;Маршала Рокоссовского;Адмирала Макарова;"
    u"Адмирала Ушакова;Генерала Карбышева;Академика Павлова;Академика Королёва;"
    u"Академика Курчатова;Героев Панфиловцев;Чернышёва;Пугачёва;Разина;Болотникова;Минина;"
    u"Пожарского;Сусанина;Демидова;Строганова;Баумана;Бабушкина;Шаумяна;Камо;Артёма;Кропоткина;"
    u"Плеханова;Халтурина;Желябова;Перовской;Кибальчича;Засулич;Ульянова;Котельникова;"
    u"Мамина-Сибиряка;Бажова;Шолохова;Фадеева;Гайдара;Маршака;Чуковского;Михалкова;Паустовского;"
    u"Пришвина;Бианки;Твардовского;Симонова;Фурманова;Серафимовича;Новикова-Прибоя;Степанова;"
    u"Багрицкого;Светлова;Исаковского;Кулагина;Рылеева;Пестеля;Муравьёва;Бестужева;Кюхельбекера;"
    u"Одоевского;Трубецкого;Волконского;Лунина;Якушкина;Пущина;Дельвига;Вяземского;Языкова;"
    u"Карамзина;Фонвизина;Сумарокова;Тредиаковского;Хераскова;Княжнина;Новикова;Крашенинникова;"
    u"Татищева;Брюса;Нартова;Рихмана;Эйлера;Бернулли;Струве;Ляпунова;Чебышёва;Остроградского;"
    u"Зелинского;Фаворского;Курнакова;Семёнова;Капицы;Ландау;Иоффе;Тамма;Келдыша;Янгеля;Глушко;"
    u"Челомея;Лавочкина;Яковлева;Сухого;Микояна;Петлякова;Поликарпова;Мясищева;Антонова;Бериева;"
    u"Камова;Миля;Сикорского;";

// Complete names, kind included, unlike the genitive names that genitiveFamily gives their kinds.
// There is no semicolon at the end because chooseStreets splits this text without dropping empty
// parts, so one would add a street with an empty name.
const char16_t *const NumeralNames =
    u"9 Мая ул.;9 Января ул.;12 Декабря ул.;22 Апреля ул.;25 Октября ул.;"
    u"26 Бакинских Комиссаров ул.;40 лет Победы ул.;50 лет Октября ул.;50 лет ВЛКСМ ул.;"
    u"60 лет Октября пр.;70 лет Октября ул.";

// These open the index in this order, unsorted, and so get the keys 1 to 5. chooseStreets and
// layStreets address them by position (layStreets treats index 3 specially), so a name inserted or
// moved here shifts those places too.
const QStringList FixedStreets = {
    QStringLiteral("1 Мая пл."),   QStringLiteral("1 Мая ул."),
    QStringLiteral("1 Мая взд."),  QStringLiteral("1-й Конной Армии ул."),
    QStringLiteral("8 Марта ул."),
};

// Counted in characters over the whole name, with its ordinal and kind. A longer generated name is
// passed over, not shortened.
constexpr int MaxNameLength = 29;

QString withKind(const QString &name, const Kind &kind)
{
    return name + u' ' + QString::fromUtf16(kind.abbreviation);
}

// Yields "2-я " for 2 and Feminine, the blank included, so that it can be put straight before a
// name. IndexKey::of() recognises just these three endings, and a new one has to be added to its
// pattern as well.
QString ordinal(int n, Gender g)
{
    static const char16_t *const endings[] = {u"-й ", u"-я ", u"-е "};
    return QString::number(n) + QString::fromUtf16(endings[int(g)]);
}

/// The names that share one base, in their printed order within the family.
using Family = QStringList;

// Adds either the plain name or a numbered series of it. A series of 3 for "Садовая ул." gives
// "1-я Садовая ул." to "3-я Садовая ул.", and in half the cases the plain name stands beside them.
void addAdjectiveKind(Family &family, Random &rng, const Adjective &adj, const Kind &kind,
                      double seriesChance, int longestSeries)
{
    const QString plain = withKind(adj.form(kind.gender), kind);
    if (rng.chance(seriesChance)) {
        const int n = rng.between(2, longestSeries);
        if (rng.chance(0.5))
            family << plain;
        for (int i = 1; i <= n; ++i)
            family << ordinal(i, kind.gender) + plain;
    } else {
        family << plain;
    }
}

// Draws the streets that share one adjective. Each kind is drawn independently, so a family can
// hold several kinds or none, and the order of the draws is part of what fixes the output.
Family adjectiveFamily(Random &rng, const Adjective &adj)
{
    Family f;
    if (rng.chance(0.9))
        addAdjectiveKind(f, rng, adj, Street, 0.1, 5);
    if (rng.chance(0.6))
        addAdjectiveKind(f, rng, adj, Lane, 0.3, 5);
    if (rng.chance(0.3))
        addAdjectiveKind(f, rng, adj, Passage, 0.25, 4);
    // Kinds that occur at most once per family, without a numbered series. The adjective takes the
    // gender of the kind: "Садовая пл." but "Садовый туп.".
    const std::pair<const Kind *, double> singles[] = {
        {&DeadEnd, 0.15}, {&Square, 0.08},     {&Avenue, 0.05}, {&Boulevard, 0.05},
        {&Highway, 0.04}, {&Embankment, 0.03}, {&Rise, 0.04},   {&Alley, 0.04},
    };
    for (const auto &[kind, p] : singles) {
        if (rng.chance(p))
            f << withKind(adj.form(kind->gender), *kind);
    }
    if (rng.chance(0.08)) {
        const QString street = withKind(adj.form(Gender::Feminine), Street);
        f << QStringLiteral("Большая ") + street << QStringLiteral("Малая ") + street;
    }
    // When all the draws fail, the family still gets a plain street, so each stem contributes at
    // least one name to the stock chooseStreets draws on.
    if (f.isEmpty())
        f << withKind(adj.form(Gender::Feminine), Street);
    return f;
}

// Works as adjectiveFamily does, but the name stays the same for each kind, so no gender is
// needed: "Пушкина ул.", "Пушкина пер.".
Family genitiveFamily(Random &rng, const QString &name)
{
    Family f;
    const std::pair<const Kind *, double> kinds[] = {
        {&Street, 0.95}, {&Lane, 0.45},   {&Square, 0.08},     {&Avenue, 0.06},  {&Boulevard, 0.05},
        {&Passage, 0.2}, {&DeadEnd, 0.1}, {&Embankment, 0.02}, {&Highway, 0.02},
    };
    for (const auto &[kind, p] : kinds) {
        if (rng.chance(p))
            f << withKind(name, *kind);
    }
    if (f.isEmpty())
        f << withKind(name, Street);
    return f;
}

// Builds the whole stock of names, more than one index has to use; chooseStreets shuffles the
// families and takes them until it has enough.
QList<Family> buildFamilies(Random &rng)
{
    QList<Family> families;
    // Pairs each stem list with its endings. The stem is left empty here and filled in on a copy
    // for each word of the list.
    const std::pair<const char16_t *, Adjective> paradigms[] = {
        {HardStems, {{}, {u"ый", u"ая", u"ое"}}},     {StressedStems, {{}, {u"ой", u"ая", u"ое"}}},
        {SoftStems, {{}, {u"ий", u"яя", u"ее"}}},     {VelarStems, {{}, {u"ий", u"ая", u"ое"}}},
        {SibilantStems, {{}, {u"ий", u"ая", u"ее"}}},
    };
    for (const auto &[stems, paradigm] : paradigms) {
        for (const QString &stem : QString::fromUtf16(stems).split(u' ', Qt::SkipEmptyParts)) {
            Adjective adj = paradigm;
            adj.stem = stem;
            families << adjectiveFamily(rng, adj);
        }
    }
    // Split at semicolons because some names contain blanks ("Янки Купалы"). The list ends with a
    // semicolon, and skipping empty parts keeps that from producing a nameless family.
    for (const QString &name : QString::fromUtf16(GenitiveNames).split(u';', Qt::SkipEmptyParts))
        families << genitiveFamily(rng, name);
    return families;
}

/// Weight of a character in the index order: blanks and punctuation first, then digits, then the
/// alphabet (Ё after Е), letter case ignored.
int collationWeight(QChar c)
{
    // The position in this string is the rank of a letter. Unicode places Ё apart from the other
    // capitals, so comparing code points would misplace it; here Е gets 205, Ё 206 and Ж 207.
    static const QString alphabet = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    const QChar upper = c.toUpper();
    if (upper.isDigit())
        return 100 + upper.digitValue();
    const qsizetype letter = alphabet.indexOf(upper);
    if (letter >= 0)
        return 200 + int(letter);
    // Latin letters come after the Cyrillic ones, which end at 232: A weighs 365 and Z 390.
    if (upper.unicode() >= u'A' && upper.unicode() <= u'Z')
        return 300 + upper.unicode();
    // Whatever is left must stay below the digits, which start at 100. A blank keeps its code 32
    // and a hyphen 45; characters with higher codes all share 99 and compare as equal.
    return c.unicode() < 100 ? c.unicode() : 99;
}

// Negative, zero or positive as a sorts before, with or after b. "Лесная ул." precedes "Лесной
// пер." because at the fifth letter а weighs 200 and о 215. When one text is the beginning of the
// other, the shorter comes first.
int collate(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = collationWeight(a[i]) - collationWeight(b[i]);
        if (d != 0)
            return d;
    }
    return int(a.size() - b.size());
}

/// Sort key of a name: the numeric names first by their number, then the rest alphabetically with
/// an ordinal prefix ("2-й ") moved behind the name it numbers.
struct IndexKey
{
    // 0 for the numeric names, 1 for all others, so the numeric names lead the sorted part of the
    // index.
    int section = 1;
    // The leading number of a numeric name or the ordinal of a numbered street; it stays 0 for a
    // name without either, which places "Садовая ул." before "1-я Садовая ул.".
    int number = 0;
    QString text;

    static IndexKey of(const QString &name, bool numeral)
    {
        IndexKey key;
        // The number is cut off and compared as a number, so "9 Мая ул." precedes "12 Декабря
        // ул.", which a comparison of characters would reverse. The text after the blank decides
        // between equal numbers.
        if (numeral) {
            key.section = 0;
            const qsizetype space = name.indexOf(u' ');
            key.number = name.left(space).toInt();
            key.text = name.mid(space + 1);
            return key;
        }
        // Matches what ordinal() writes, blank included. "2-я Садовая ул." becomes number 2 and
        // text "Садовая ул.", so it sorts under С.
        static const QRegularExpression ordinalPrefix(QStringLiteral("^(\\d+)-[йяе] "));
        const QRegularExpressionMatch m = ordinalPrefix.match(name);
        if (m.hasMatch()) {
            key.number = m.captured(1).toInt();
            key.text = name.mid(m.capturedLength());
        } else {
            key.text = name;
        }
        return key;
    }

    // The number counts first in section 0 and last in section 1. Names that share a text
    // therefore stay together in the alphabetical part, ordered by ordinal, and two streets of the
    // same name compare as equal.
    bool operator<(const IndexKey &o) const
    {
        if (section != o.section)
            return section < o.section;
        if (section == 0 && number != o.number)
            return number < o.number;
        const int c = collate(text, o.text);
        if (c != 0)
            return c < 0;
        return number < o.number;
    }
};

// One street on its way to the index: chooseStreets fixes its name and place in the order,
// layStreets its links and path. chooseStreets initialises some plans by position, so the order of
// the fields matters there.
struct StreetPlan
{
    QString name;
    IndexKey key;
    GlobalCell centre; ///< where its family lives; similar names lie close together
    // How many cells the street is to have. Once layStreets succeeds, path holds that many, which
    // is what makes the number of link lines come out right.
    int links = 1;
    QList<GlobalCell> path;
    // The link count is given and must not be drawn or balanced. Whether a street still has to be
    // placed depends on its path being empty, not on this flag.
    bool fixed = false;
};

StreetPlan planFor(const QString &name, bool numeral, GlobalCell centre)
{
    StreetPlan plan;
    plan.name = name;
    plan.key = IndexKey::of(name, numeral);
    plan.centre = centre;
    return plan;
}

// The last word of the name, "ул." for "1-я Садовая ул.". It works because withKind() and the
// ready-made names put the kind last.
QString kindOf(const QString &name)
{
    return name.section(u' ', -1);
}

// Draws a typical length for the kind of street: avenues and highways are long, lanes and squares
// mostly a single cell. The sum over all streets is only near the target, and balanceLinkCounts
// corrects it.
int drawLinkCount(Random &rng, const QString &name)
{
    const QString kind = kindOf(name);
    if (kind == u"пр." || kind == u"ш.")
        return rng.between(3, 10);
    if (kind == u"наб." || kind == u"б-р")
        return rng.between(2, 5);
    if (kind == u"ул.") {
        // Out of 1000 streets about 660 get one link, 220 two, 70 three, 25 four, and the
        // remaining 25 five or more.
        const int r = rng.below(1000);
        if (r < 660)
            return 1;
        if (r < 880)
            return 2;
        if (r < 950)
            return 3;
        if (r < 975)
            return 4;
        return rng.between(5, 8);
    }
    if (kind == u"пр-д")
        return rng.chance(0.7) ? 1 : 2;
    const int r = rng.below(100);
    return r < 85 ? 1 : (r < 99 ? 2 : 3);
}

/// Brings the total number of links to exactly LinkCount by nudging streets that are free to vary.
void balanceLinkCounts(Random &rng, QList<StreetPlan> &streets)
{
    int total = 0;
    QList<int> adjustable;
    for (int i = 0; i < streets.size(); ++i) {
        total += streets[i].links;
        if (!streets[i].fixed)
            adjustable << i;
    }
    // Picks streets at random and takes a link from those with more than one, so no street loses
    // its last. The loop relies on LinkCount leaving room for the fixed links and at least one
    // link for each adjustable street.
    while (total > LinkCount) {
        StreetPlan &s = streets[adjustable[rng.below(int(adjustable.size()))]];
        if (s.links > 1) {
            --s.links;
            --total;
        }
    }
    while (total < LinkCount) {
        StreetPlan &s = streets[adjustable[rng.below(int(adjustable.size()))]];
        const QString kind = kindOf(s.name);
        // Links are added just to kinds that can plausibly be long, and up to 8. An avenue already
        // drawn with 9 or 10 keeps its length. The loop needs enough such streets below 8 to reach
        // the total.
        if ((kind == u"ул." || kind == u"пр." || kind == u"ш.") && s.links < 8) {
            ++s.links;
            ++total;
        }
    }
}

/// A straight run, or an L-shape for longer streets, from `start`; empty if it leaves the city.
QList<GlobalCell> shapePath(GlobalCell start, int length, bool horizontal, int sign, int bendAt, int bendSign)
{
    QList<GlobalCell> path;
    // The cell numbered bendAt, counted from 1, is the corner. With length 5, bendAt 3, horizontal
    // and both signs 1, a start at (0,0) gives (0,0), (1,0), (2,0), (2,1), (2,2). A bendAt beyond
    // length never takes effect and the run stays straight.
    GlobalCell c = start;
    for (int i = 0; i < length; ++i) {
        // One cell outside rejects the whole path; a shortened one would break the number of links
        // that balanceLinkCounts settled.
        if (!isInside(c) || path.contains(c))
            return {};
        path << c;
        const bool alongFirst = i + 1 < bendAt;
        const bool h = alongFirst ? horizontal : !horizontal;
        const int s = alongFirst ? sign : bendSign;
        if (h)
            c.x += s;
        else
            c.y += s;
    }
    return path;
}

int distance(GlobalCell a, GlobalCell b)
{
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

// Tries random paths around the family's centre, or from start when it is given, and keeps the
// cheapest. The result is empty when none of the attempts can be used.
QList<GlobalCell> placeStreet(Random &rng, CellLoad &load, const StreetPlan &s,
                              std::optional<GlobalCell> start)
{
    QList<GlobalCell> best;
    long bestCost = std::numeric_limits<long>::max();
    for (int attempt = 0; attempt < 400; ++attempt) {
        // The search widens by one cell every 40 attempts, from 2 at first to 11 at the end, so a
        // street leaves its family's neighbourhood only when there is little room nearby.
        const int radius = 2 + attempt / 40;
        // The fallback cell is evaluated even when start has a value, so both numbers are drawn
        // either way. Braces make x be drawn before y; as arguments of a function call the two
        // draws could happen in either order, and the output could differ between compilers.
        GlobalCell from = start.value_or(
            GlobalCell{s.centre.x + rng.between(-radius, radius), s.centre.y + rng.between(-radius, radius)});
        const bool horizontal = rng.chance(0.5);
        const int sign = rng.chance(0.5) ? 1 : -1;
        // The corner needs at least two cells before it and one after it, so only streets of four
        // or more links may bend. Shorter ones do not draw a number here at all.
        const bool bend = s.links >= 4 && rng.chance(0.3);
        const int bendAt = bend ? rng.between(2, s.links - 1) : s.links + 1;
        const QList<GlobalCell> path =
            shapePath(from, s.links, horizontal, sign, bendAt, rng.chance(0.5) ? 1 : -1);
        if (path.isEmpty())
            continue;
        const std::optional<long> cost = load.cost(path);
        if (!cost)
            continue;
        // Each cell of distance from the centre costs 3. The random 0 to 2 varies the choice among
        // paths of nearly equal cost, yet is too small to outweigh a step of distance.
        const long total = *cost + 3L * distance(from, s.centre) + rng.below(3);
        if (total < bestCost) {
            bestCost = total;
            best = path;
        }
        // Reached only by usable paths, as the others have already continued. The search therefore
        // ends with the first usable path from attempt 60 on, after that path has been compared
        // too.
        if (!best.isEmpty() && attempt >= 60)
            break;
    }
    return best;
}

bool writeLines(const QString &path, const QStringList &lines)
{
    // All lines are encoded before the file is opened, so a character outside Windows-1251 leaves
    // an existing file as it was.
    QByteArray bytes;
    for (const QString &line : lines) {
        const std::optional<QByteArray> encoded = Cp1251::encode(line);
        if (!encoded) {
            std::fprintf(stderr, "gencity: not a Windows-1251 text: %s\n", qPrintable(line));
            return false;
        }
        bytes += *encoded;
        bytes += '\n';
    }
    QFile file(path);
    // Opened without QIODevice::Text, which would turn the line ends into CR LF on Windows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "gencity: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

GlobalCell cellOf(int sheet, char16_t letter, int column)
{
    GlobalCell c;
    toGlobalCell({sheet, MapGrid::rowIndex(QChar(letter)), column}, &c);
    return c;
}

/// The index in printed order: the fixed five, the numeric names, then whole families of names
/// until the index is full, with some plain street names given to a second street.
std::optional<QList<StreetPlan>> chooseStreets(Random &rng)
{
    // Names already taken. The families are checked against it, so a repeated name can come only
    // from the deliberate copies made further down.
    QSet<QString> seen(FixedStreets.begin(), FixedStreets.end());
    QList<StreetPlan> generated;
    // The braces fix the order of the two draws, x first.
    auto randomCell = [&rng] { return GlobalCell{rng.below(GridWidth), rng.below(GridHeight)}; };
    for (const QString &name : QString::fromUtf16(NumeralNames).split(u';')) {
        seen.insert(name);
        generated.append(planFor(name, true, randomCell()));
    }
    seen.insert(EmbankmentName);
    // Its path is given in full, so it is fixed and layStreets does not place it, but it is sorted
    // among the other names like any street.
    generated.append({EmbankmentName, IndexKey::of(EmbankmentName, false), EmbankmentPath[0], LongestStreet,
                      QList<GlobalCell>(EmbankmentPath.begin(), EmbankmentPath.end()), true});

    // What generated must hold before the copies are added. The numeric names and the embankment
    // are already in it and count towards this number.
    const int distinctWanted = StreetCount - RepeatedNames - int(FixedStreets.size());
    QList<Family> families = buildFamilies(rng);
    // The families are built list by list; shuffling them makes the chosen ones a mix of all lists
    // instead of the first few.
    rng.shuffle(families);
    for (const Family &family : families) {
        const GlobalCell centre = randomCell();
        for (const QString &name : family) {
            // Leaves only the inner loop, so the last family may be cut short. The outer loop goes
            // on and draws a centre for each remaining family, and those draws shift the random
            // sequence for all that follows.
            if (generated.size() == distinctWanted)
                break;
            if (name.size() > MaxNameLength || seen.contains(name))
                continue;
            seen.insert(name);
            generated.append(planFor(name, false, centre));
        }
    }
    if (generated.size() != distinctWanted)
        return std::nullopt;

    // Streets that share a name lie in different parts of the city.
    QList<int> plainStreets;
    // Candidates for a shared name: streets of the kind "ул." without a leading number, the
    // embankment excluded. There must be at least RepeatedNames of them, since the loop below
    // takes that many from the front of the shuffled list.
    for (int i = 0; i < generated.size(); ++i) {
        const QString &name = generated[i].name;
        if (!generated[i].fixed && kindOf(name) == u"ул." && !name.front().isDigit())
            plainStreets << i;
    }
    rng.shuffle(plainStreets);
    for (int i = 0; i < RepeatedNames; ++i) {
        // The copy keeps the sort key, so the two streets end up next to each other in the index;
        // only the centre is new.
        StreetPlan twin = generated[plainStreets[i]];
        twin.centre = randomCell();
        generated.append(twin);
    }
    // Streets of the same name have equal keys. A stable sort leaves them in the order they were
    // added, where std::sort could order them differently from one standard library to another and
    // so change the keys.
    std::stable_sort(generated.begin(), generated.end(),
                     [](const StreetPlan &a, const StreetPlan &b) { return a.key < b.key; });

    QList<StreetPlan> streets;
    for (const QString &name : FixedStreets)
        streets.append({name, {}, {}, 1, {}, true});
    streets.append(generated);

    // The given first places: 1 on 10 А-3, 2 on 14 В-4 and 30 А-2, 3 on 30 А-2, 4 starting at 14 В-4.
    streets[0].path = {cellOf(10, u'А', 3)};
    streets[1].path = {cellOf(14, u'В', 4), cellOf(30, u'А', 2)};
    // Must match the two cells of the path, because this street is fixed and the count is taken as
    // it stands.
    streets[1].links = 2;
    streets[2].path = {cellOf(30, u'А', 2)};
    // This street and the next are released from the fixed state with an empty path, so layStreets
    // draws their lengths and places them like generated ones.
    streets[3].fixed = false;
    streets[3].centre = cellOf(14, u'В', 4);
    streets[4].fixed = false;
    streets[4].centre = randomCell();
    return streets;
}

/// Gives every street its number of cells and lays it through the city, the longest first, each
/// where the cells are least crowded near its family. False when a street finds no room.
bool layStreets(Random &rng, QList<StreetPlan> &streets)
{
    // The counts have to be final before any street is placed, because placeStreet builds paths of
    // exactly that many cells.
    for (StreetPlan &s : streets) {
        if (!s.fixed)
            s.links = std::min(drawLinkCount(rng, s.name), LongestOtherStreet);
    }
    balanceLinkCounts(rng, streets);

    CellLoad load;
    // The given paths are entered first, so that the cost of each path tried later takes them into
    // account.
    for (const StreetPlan &s : streets) {
        if (!s.path.isEmpty())
            load.add(s.path);
    }
    QList<int> order;
    for (int i = 0; i < streets.size(); ++i) {
        if (streets[i].path.isEmpty())
            order << i;
    }
    // Long streets are the hardest to fit and go first, while the city is still empty. Equal
    // lengths keep their index order, which a plain sort would not guarantee.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return streets[a].links > streets[b].links; });
    for (int i : order) {
        StreetPlan &s = streets[i];
        std::optional<GlobalCell> start;
        // Index 3 is "1-й Конной Армии ул.", whose first link has to be this cell. The others
        // start at a random cell near their centre.
        if (i == 3)
            start = cellOf(14, u'В', 4);
        s.path = placeStreet(rng, load, s, start);
        if (s.path.isEmpty())
            return false;
        load.add(s.path);
    }
    return true;
}

bool writeIndex(const QDir &out, const QList<StreetPlan> &streets)
{
    QStringList streetLines;
    QStringList linkLines;
    for (int i = 0; i < streets.size(); ++i) {
        // The key is the line number of the street in streets.txt, beginning with "1;1 Мая пл.".
        // Going through the streets in this order also leaves the links grouped by street with
        // rising keys.
        const int key = i + 1;
        streetLines << QString::number(key) + u';' + streets[i].name;
        for (const GlobalCell &c : streets[i].path) {
            const SheetCell sc = toSheetCell(c);
            linkLines << QStringLiteral("%1;%2;%3;%4")
                             .arg(key)
                             .arg(sc.sheet)
                             .arg(QChar(MapGrid::RowLetters[sc.row]))
                             .arg(sc.column);
        }
    }
    // Checked before anything is created, so an index of the wrong size leaves no files behind.
    if (streetLines.size() != StreetCount || linkLines.size() != LinkCount) {
        std::fprintf(stderr, "gencity: the generated index has the wrong size\n");
        return false;
    }
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "gencity: cannot create %s\n", qPrintable(out.path()));
        return false;
    }
    // links.txt is written only after streets.txt succeeded. If it then fails, the new streets.txt
    // stays in place.
    return writeLines(out.filePath(QStringLiteral("streets.txt")), streetLines) &&
           writeLines(out.filePath(QStringLiteral("links.txt")), linkLines);
}

} // namespace

// Chooses the names, lays the streets, then writes the files, each stage relying on the one
// before. It returns 2 for wrong arguments and 1 when a stage fails.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: citymap-gencity OUTPUT_DIR\n"
                             "Writes the sample city's streets.txt and links.txt into OUTPUT_DIR.\n");
        return 2;
    }
    // A single generator goes by reference through all stages, so the output depends on the seed
    // and on the order and number of draws. One draw added or removed early changes the names,
    // lengths and places decided after it.
    Random rng(0x5052494D4552534Bull);
    std::optional<QList<StreetPlan>> streets = chooseStreets(rng);
    if (!streets) {
        std::fprintf(stderr, "gencity: the name stock is too small for the index\n");
        return 1;
    }
    if (!layStreets(rng, *streets)) {
        std::fprintf(stderr, "gencity: a street found no room in the city\n");
        return 1;
    }
    return writeIndex(QDir(args[1]), *streets) ? 0 : 1;
}
