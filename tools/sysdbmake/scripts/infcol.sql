-- The predefined collations, all in information_schema: the base collation EOR and its
-- levels, then for Unicode and each language a collation of three levels (_3), with the
-- rule text of the letters the language sorts apart, and its first level alone (_1); last
-- four names for common use.
CREATE COLLATION information_schema.EOR FROM information_schema."_SYSTEM"
/
CREATE COLLATION information_schema.EOR_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.EOR_1 FROM information_schema.EOR_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Unicode_3 FROM information_schema.EOR USING '[level 3]'
/
CREATE COLLATION information_schema.Unicode_1 FROM information_schema.Unicode_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Afrikaans_3 FROM information_schema.EOR USING '&N<<<#0149#'
/
CREATE COLLATION information_schema.Afrikaans_1 FROM information_schema.Afrikaans_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Albanian_3 FROM information_schema.EOR USING '&c<#E7#<<<#C7#&d<dh<<<Dh<<<DH&e<#EB#<<<#CB#&g<gj<<<Gj<<<GJ&l<ll<<<Ll<<<LL&n<nj<<<Nj<<<NJ&r<rr<<<Rr<<<RR&s<sh<<<Sh<<<SH&t<th<<<Th<<<TH&x<xh<<<Xh<<<XH&z<zh<<<Zh<<<ZH'
/
CREATE COLLATION information_schema.Albanian_1 FROM information_schema.Albanian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Arabic_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Arabic_1 FROM information_schema.Arabic_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Armenian_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Armenian_1 FROM information_schema.Armenian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Arumanian_3 FROM information_schema.EOR USING '&a<#0103#<<<#0102#<#E2#<<<#C2#&s<#0219#<<<#0218#&t<#021B#<<<#021A#'
/
CREATE COLLATION information_schema.Arumanian_1 FROM information_schema.Arumanian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Asturian_3 FROM information_schema.EOR USING '&n<#F1#<<<#D1#&l<ll<<<Ll<<<LL'
/
CREATE COLLATION information_schema.Asturian_1 FROM information_schema.Asturian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Azerbaijani_3 FROM information_schema.EOR USING '&c<#E7#<<<#C7#&e<#0259#<<<#018F#&g<#011F#<<<#011E#&h<#0131#<<<I&i<<<#0130#&o<#F6#<<<#D6#&s<#015F#<<<#015E#&u<#FC#<<<#DC#'
/
CREATE COLLATION information_schema.Azerbaijani_1 FROM information_schema.Azerbaijani_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Basque_3 FROM information_schema.EOR USING '&n<#F1#<<<#D1#'
/
CREATE COLLATION information_schema.Basque_1 FROM information_schema.Basque_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Belarusian_3 FROM information_schema.EOR USING '&#0435#<#0451#<<<#0401#&#0438#<#0456#<<<#0406#&#0443#<#045E#<<<#040E#'
/
CREATE COLLATION information_schema.Belarusian_1 FROM information_schema.Belarusian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Bosnian_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#<#0107#<<<#0106#&d<d#017E#<<<D#017E#<<<D#017D#<#0111#<<<#0110#&l<lj<<<Lj<<<LJ&n<nj<<<Nj<<<NJ&s<#0161#<<<#0160#&z<#017E#<<<#017D#'
/
CREATE COLLATION information_schema.Bosnian_1 FROM information_schema.Bosnian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Breton_3 FROM information_schema.EOR USING '&c<ch<<<Ch<<<CH<c#27#h<<<C#27#h<<<C#27#H'
/
CREATE COLLATION information_schema.Breton_1 FROM information_schema.Breton_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Bulgarian_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Bulgarian_1 FROM information_schema.Bulgarian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Catalan_3 FROM information_schema.EOR USING '&l<l#B7#l<<<L#B7#l<<<L#B7#L'
/
CREATE COLLATION information_schema.Catalan_1 FROM information_schema.Catalan_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Croatian_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#<#0107#<<<#0106#&d<d#017E#<<<D#017E#<<<D#017D#<#0111#<<<#0110#&l<lj<<<Lj<<<LJ&n<nj<<<Nj<<<NJ&s<#0161#<<<#0160#&z<#017E#<<<#017D#'
/
CREATE COLLATION information_schema.Croatian_1 FROM information_schema.Croatian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Corsican_3 FROM information_schema.EOR USING '&c<chj<<<Chj<<<CHJ&g<ghj<<<Ghj<<<GHJ'
/
CREATE COLLATION information_schema.Corsican_1 FROM information_schema.Corsican_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Czech_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#&h<ch<<<Ch<<<CH&r<#0159#<<<#0158#&s<#0161#<<<#0160#&z<#017E#<<<#017D#'
/
CREATE COLLATION information_schema.Czech_1 FROM information_schema.Czech_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Danish_3 FROM information_schema.EOR USING '[casefirst upper]&z<#E6#<<<#C6#<#F8#<<<#D8#<#E5#<<<#C5#&#E6#<<#E4#<<<#C4#&#F8#<<#F6#<<<#D6#&#E5#<<<aa<<<Aa<<<AA'
/
CREATE COLLATION information_schema.Danish_1 FROM information_schema.Danish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Dutch_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Dutch_1 FROM information_schema.Dutch_3 USING '[level 1]'
/
CREATE COLLATION information_schema.English_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.English_1 FROM information_schema.English_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Esperanto_3 FROM information_schema.EOR USING '&c<#0109#<<<#0108#&g<#011D#<<<#011C#&h<#0125#<<<#0124#&j<#0135#<<<#0134#&s<#015D#<<<#015C#&u<#016D#<<<#016C#'
/
CREATE COLLATION information_schema.Esperanto_1 FROM information_schema.Esperanto_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Estonian_3 FROM information_schema.EOR USING '&s<#0161#<<<#0160#<z<<<Z<#017E#<<<#017D#&w<#F5#<<<#D5#<#E4#<<<#C4#<#F6#<<<#D6#<#FC#<<<#DC#'
/
CREATE COLLATION information_schema.Estonian_1 FROM information_schema.Estonian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Faroese_3 FROM information_schema.EOR USING '&d<#F0#<<<#D0#&z<#E6#<<<#C6#<#F8#<<<#D8#<#E5#<<<#C5#'
/
CREATE COLLATION information_schema.Faroese_1 FROM information_schema.Faroese_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Filipino_3 FROM information_schema.EOR USING '&n<#F1#<<<#D1#<ng<<<Ng<<<NG'
/
CREATE COLLATION information_schema.Filipino_1 FROM information_schema.Filipino_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Finnish_3 FROM information_schema.EOR USING '&z<#E5#<<<#C5#<#E4#<<<#C4#<#F6#<<<#D6#&v<<w<<<W&y<<#FC#<<<#DC#'
/
CREATE COLLATION information_schema.Finnish_1 FROM information_schema.Finnish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.French_3 FROM information_schema.EOR USING '[accentorder backward]'
/
CREATE COLLATION information_schema.French_1 FROM information_schema.French_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Frisian_3 FROM information_schema.EOR USING '&y<<i<<<I'
/
CREATE COLLATION information_schema.Frisian_1 FROM information_schema.Frisian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Friulian_3 FROM information_schema.EOR USING '&c<#E7#<<<#C7#'
/
CREATE COLLATION information_schema.Friulian_1 FROM information_schema.Friulian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Galician_3 FROM information_schema.EOR USING '&n<#F1#<<<#D1#'
/
CREATE COLLATION information_schema.Galician_1 FROM information_schema.Galician_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Georgian_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Georgian_1 FROM information_schema.Georgian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.German_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.German_1 FROM information_schema.German_3 USING '[level 1]'
/
CREATE COLLATION information_schema.German_Traditional_3 FROM information_schema.EOR USING '&ae<<#E4#<<<#C4#&oe<<#F6#<<<#D6#&ue<<#FC#<<<#DC#'
/
CREATE COLLATION information_schema.German_Traditional_1 FROM information_schema.German_Traditional_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Greek_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Greek_1 FROM information_schema.Greek_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Greenlandic_3 FROM information_schema.EOR USING '&z<#E6#<<<#C6#<#F8#<<<#D8#<#E5#<<<#C5#&q<<#0138#'
/
CREATE COLLATION information_schema.Greenlandic_1 FROM information_schema.Greenlandic_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Hebrew_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Hebrew_1 FROM information_schema.Hebrew_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Hungarian_3 FROM information_schema.EOR USING '&c<cs<<<Cs<<<CS&d<dz<<<Dz<<<DZ<dzs<<<Dzs<<<DZS&g<gy<<<Gy<<<GY&l<ly<<<Ly<<<LY&n<ny<<<Ny<<<NY&o<#F6#<<<#D6#&#F6#<<#0151#<<<#0150#&s<sz<<<Sz<<<SZ&t<ty<<<Ty<<<TY&u<#FC#<<<#DC#&#FC#<<#0171#<<<#0170#&z<zs<<<Zs<<<ZS'
/
CREATE COLLATION information_schema.Hungarian_1 FROM information_schema.Hungarian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Icelandic_3 FROM information_schema.EOR USING '&a<#E1#<<<#C1#&d<#F0#<<<#D0#&e<#E9#<<<#C9#&i<#ED#<<<#CD#&o<#F3#<<<#D3#&u<#FA#<<<#DA#&y<#FD#<<<#DD#&z<#FE#<<<#DE#<#E6#<<<#C6#<#F6#<<<#D6#'
/
CREATE COLLATION information_schema.Icelandic_1 FROM information_schema.Icelandic_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Irish_Gaelic_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Irish_Gaelic_1 FROM information_schema.Irish_Gaelic_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Italian_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Italian_1 FROM information_schema.Italian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Kazakh_3 FROM information_schema.EOR USING '&#0430#<#04D9#<<<#04D8#&#0433#<#0493#<<<#0492#&#043A#<#049B#<<<#049A#&#043D#<#04A3#<<<#04A2#&#043E#<#04E9#<<<#04E8#&#0443#<#04B1#<<<#04B0#<#04AF#<<<#04AE#&#0445#<#04BB#<<<#04BA#&#044B#<#0456#<<<#0406#'
/
CREATE COLLATION information_schema.Kazakh_1 FROM information_schema.Kazakh_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Kirghiz_3 FROM information_schema.EOR USING '&#043D#<#04A3#<<<#04A2#&#043E#<#04E9#<<<#04E8#&#0443#<#04AF#<<<#04AE#'
/
CREATE COLLATION information_schema.Kirghiz_1 FROM information_schema.Kirghiz_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Kurdish_3 FROM information_schema.EOR USING '&c<#E7#<<<#C7#&e<#EA#<<<#CA#&i<#EE#<<<#CE#&s<#015F#<<<#015E#&u<#FB#<<<#DB#'
/
CREATE COLLATION information_schema.Kurdish_1 FROM information_schema.Kurdish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Latin_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Latin_1 FROM information_schema.Latin_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Latvian_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#&g<#0123#<<<#0122#&k<#0137#<<<#0136#&l<#013C#<<<#013B#&n<#0146#<<<#0145#&s<#0161#<<<#0160#&z<#017E#<<<#017D#'
/
CREATE COLLATION information_schema.Latvian_1 FROM information_schema.Latvian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Lithuanian_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#&s<#0161#<<<#0160#&z<#017E#<<<#017D#&i<<y<<<Y'
/
CREATE COLLATION information_schema.Lithuanian_1 FROM information_schema.Lithuanian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Luxembourgish_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Luxembourgish_1 FROM information_schema.Luxembourgish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Macedonian_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Macedonian_1 FROM information_schema.Macedonian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Maltese_3 FROM information_schema.EOR USING '&b<#010B#<<<#010A#&f<#0121#<<<#0120#&g<g#0127#<<<G#0127#<<<G#0126#&h<#0127#<<<#0126#&i<ie<<<Ie<<<IE&z<#017C#<<<#017B#'
/
CREATE COLLATION information_schema.Maltese_1 FROM information_schema.Maltese_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Moldavian_3 FROM information_schema.EOR USING '&a<#0103#<<<#0102#<#E2#<<<#C2#&i<#EE#<<<#CE#&s<#0219#<<<#0218#&t<#021B#<<<#021A#'
/
CREATE COLLATION information_schema.Moldavian_1 FROM information_schema.Moldavian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Norwegian_3 FROM information_schema.EOR USING '[casefirst upper]&z<#E6#<<<#C6#<#F8#<<<#D8#<#E5#<<<#C5#&#E6#<<#E4#<<<#C4#&#F8#<<#F6#<<<#D6#&#E5#<<<aa<<<Aa<<<AA'
/
CREATE COLLATION information_schema.Norwegian_1 FROM information_schema.Norwegian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Occitan_3 FROM information_schema.EOR USING '[accentorder backward]'
/
CREATE COLLATION information_schema.Occitan_1 FROM information_schema.Occitan_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Polish_3 FROM information_schema.EOR USING '&a<#0105#<<<#0104#&c<#0107#<<<#0106#&e<#0119#<<<#0118#&l<#0142#<<<#0141#&n<#0144#<<<#0143#&o<#F3#<<<#D3#&s<#015B#<<<#015A#&z<#017A#<<<#0179#<#017C#<<<#017B#'
/
CREATE COLLATION information_schema.Polish_1 FROM information_schema.Polish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Portuguese_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Portuguese_1 FROM information_schema.Portuguese_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Romanian_3 FROM information_schema.EOR USING '&a<#0103#<<<#0102#<#E2#<<<#C2#&i<#EE#<<<#CE#&s<#0219#<<<#0218#&t<#021B#<<<#021A#'
/
CREATE COLLATION information_schema.Romanian_1 FROM information_schema.Romanian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Romansch_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Romansch_1 FROM information_schema.Romansch_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Russian_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Russian_1 FROM information_schema.Russian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Sami_3 FROM information_schema.EOR USING '&a<#E1#<<<#C1#&c<#010D#<<<#010C#&d<#0111#<<<#0110#&n<#014B#<<<#014A#&s<#0161#<<<#0160#&t<#0167#<<<#0166#&z<#017E#<<<#017D#<#E6#<<<#C6#<#F8#<<<#D8#<#E5#<<<#C5#'
/
CREATE COLLATION information_schema.Sami_1 FROM information_schema.Sami_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Scots_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Scots_1 FROM information_schema.Scots_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Scottish_Gaelic_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Scottish_Gaelic_1 FROM information_schema.Scottish_Gaelic_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Serbian_3 FROM information_schema.EOR
/
CREATE COLLATION information_schema.Serbian_1 FROM information_schema.Serbian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Slovak_3 FROM information_schema.EOR USING '&a<#E4#<<<#C4#&c<#010D#<<<#010C#&h<ch<<<Ch<<<CH&o<#F4#<<<#D4#&s<#0161#<<<#0160#&z<#017E#<<<#017D#'
/
CREATE COLLATION information_schema.Slovak_1 FROM information_schema.Slovak_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Slovenian_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#&s<#0161#<<<#0160#&z<#017E#<<<#017D#'
/
CREATE COLLATION information_schema.Slovenian_1 FROM information_schema.Slovenian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Sorbian_Lower_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#<#0107#<<<#0106#&e<#011B#<<<#011A#&h<ch<<<Ch<<<CH&l<#0142#<<<#0141#&n<#0144#<<<#0143#&r<#0155#<<<#0154#&s<#0161#<<<#0160#<#015B#<<<#015A#&z<#017E#<<<#017D#<#017A#<<<#0179#'
/
CREATE COLLATION information_schema.Sorbian_Lower_1 FROM information_schema.Sorbian_Lower_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Sorbian_Upper_3 FROM information_schema.EOR USING '&c<#010D#<<<#010C#&h<ch<<<Ch<<<CH&l<#0142#<<<#0141#&r<#0159#<<<#0158#&s<#0161#<<<#0160#&z<#017E#<<<#017D#'
/
CREATE COLLATION information_schema.Sorbian_Upper_1 FROM information_schema.Sorbian_Upper_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Spanish_3 FROM information_schema.EOR USING '&N<#F1#<<<#D1#'
/
CREATE COLLATION information_schema.Spanish_1 FROM information_schema.Spanish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Spanish_Traditional_3 FROM information_schema.EOR USING '&N<#F1#<<<#D1#&c<ch<<<Ch<<<CH&l<ll<<<Ll<<<LL'
/
CREATE COLLATION information_schema.Spanish_Traditional_1 FROM information_schema.Spanish_Traditional_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Swedish_3 FROM information_schema.EOR USING '&z<#E5#<<<#C5#<#E4#<<<#C4#<#F6#<<<#D6#&#E4#<<#E6#<<<#C6#&#F6#<<#F8#<<<#D8#&v<<w<<<W&y<<#FC#<<<#DC#'
/
CREATE COLLATION information_schema.Swedish_1 FROM information_schema.Swedish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Tatar_3 FROM information_schema.EOR USING '&#0430#<#04D9#<<<#04D8#&#0436#<#0497#<<<#0496#&#043D#<#04A3#<<<#04A2#&#043E#<#04E9#<<<#04E8#&#0443#<#04AF#<<<#04AE#&#0445#<#04BB#<<<#04BA#'
/
CREATE COLLATION information_schema.Tatar_1 FROM information_schema.Tatar_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Thai_3 FROM information_schema.EOR USING '[alternate shifted]'
/
CREATE COLLATION information_schema.Thai_1 FROM information_schema.Thai_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Turkish_3 FROM information_schema.EOR USING '&c<#E7#<<<#C7#&g<#011F#<<<#011E#&h<#0131#<<<I&i<<<#0130#&o<#F6#<<<#D6#&s<#015F#<<<#015E#&u<#FC#<<<#DC#'
/
CREATE COLLATION information_schema.Turkish_1 FROM information_schema.Turkish_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Turkmen_3 FROM information_schema.EOR USING '&c<#E7#<<<#C7#&e<#E4#<<<#C4#&j<#017E#<<<#017D#&n<#0148#<<<#0147#&o<#F6#<<<#D6#&s<#015F#<<<#015E#&u<#FC#<<<#DC#&y<#FD#<<<#DD#'
/
CREATE COLLATION information_schema.Turkmen_1 FROM information_schema.Turkmen_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Ukrainian_3 FROM information_schema.EOR USING '&#0433#<#0491#<<<#0490#&#0435#<#0454#<<<#0404#&#0438#<#0456#<<<#0406#<#0457#<<<#0407#'
/
CREATE COLLATION information_schema.Ukrainian_1 FROM information_schema.Ukrainian_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Uzbek_3 FROM information_schema.EOR USING '&z<o#02BB#<<<O#02BB#<g#02BB#<<<G#02BB#<sh<<<Sh<<<SH<ch<<<Ch<<<CH<ng<<<Ng<<<NG'
/
CREATE COLLATION information_schema.Uzbek_1 FROM information_schema.Uzbek_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Vietnamese_3 FROM information_schema.EOR USING '[accentorder backward]&a<#0103#<<<#0102#<#E2#<<<#C2#&d<#0111#<<<#0110#&e<#EA#<<<#CA#&o<#F4#<<<#D4#<#01A1#<<<#01A0#&u<#01B0#<<<#01AF#'
/
CREATE COLLATION information_schema.Vietnamese_1 FROM information_schema.Vietnamese_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Welsh_3 FROM information_schema.EOR USING '&c<ch<<<Ch<<<CH&d<dd<<<Dd<<<DD&f<ff<<<Ff<<<FF&g<ng<<<Ng<<<NG&l<ll<<<Ll<<<LL&p<ph<<<Ph<<<PH&r<rh<<<Rh<<<RH&t<th<<<Th<<<TH'
/
CREATE COLLATION information_schema.Welsh_1 FROM information_schema.Welsh_3 USING '[level 1]'
/
CREATE COLLATION information_schema.Unicode FROM information_schema.Unicode_3
/
CREATE COLLATION information_schema.Unicode_Default FROM information_schema.Unicode_1
/
CREATE COLLATION information_schema.English FROM information_schema.English_1
/
CREATE COLLATION information_schema.Swedish FROM information_schema.Swedish_1
